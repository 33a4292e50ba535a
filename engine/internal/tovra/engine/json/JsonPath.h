#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Tovra::Engine::Json {

/// Where a value sits in the document being read ("items[2].quantity"), for error messages.
///
/// A path is a chain of small nodes that live on the stack of the reading functions, each
/// pointing at its parent, so tracking it costs nothing until an error is reported. A child must
/// not outlive its parent; the names it holds are views of the caller's strings.
class JsonPath {
public:
    /// The top level of the document.
    static JsonPath Root() { return JsonPath(nullptr, Kind::Root, {}, 0); }

    /// A named member of the record at this path.
    JsonPath Member(std::string_view name) const { return JsonPath(this, Kind::Member, name, 0); }
    /// An element of the array at this path.
    JsonPath Index(std::size_t index) const { return JsonPath(this, Kind::Index, {}, index); }
    /// An entry of the map (JSON object) at this path.
    JsonPath Key(std::string_view key) const { return JsonPath(this, Kind::Key, key, 0); }

    /// Whether this is the top level of the document.
    bool IsRoot() const { return kind == Kind::Root; }
    /// The readable form: "items[2].quantity", "metadata[\"k\"]", or "(top level)".
    std::string ToString() const;

private:
    enum class Kind { Root, Member, Index, Key };

    JsonPath(const JsonPath* parent, Kind kind, std::string_view name, std::size_t index)
        : parent(parent)
        , kind(kind)
        , name(name)
        , index(index)
    {}

    void Append(std::string& out) const;

    const JsonPath* parent;
    Kind kind;
    std::string_view name;
    std::size_t index;
};

} // namespace Tovra::Engine::Json
