#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovra::Engine {

/// An ordered list of request headers, each checked once, when added: a name must be an HTTP
/// token, a value must hold no CR, LF or NUL. A name added again (names compare
/// case-insensitively) replaces its value in place, spelt as first added.
///
/// Headers that many requests send alike (the facts of a device, say) are best built once into
/// a block and handed to each request with HttpRequest::SetHeaders: one copy instead of a check
/// and a search for every header of every request. A request keeps its own headers in one too.
class HttpHeaderBlock {
public:
    /// Adds or replaces a header. Throws HttpError, leaving the block as it was, for a bad name
    /// or value (the value is never quoted in the message).
    void Add(std::string_view name, std::string_view value) { Add(name, value, "HttpHeaderBlock::Add"); }
    /// Adds or replaces every header of `other`, in its order, as Add would one by one.
    void AddAll(const HttpHeaderBlock& other);
    /// Whether a header of this name is in the block.
    bool Has(std::string_view name) const;
    /// The headers as (name, value) pairs, in order; the caller owns the copy.
    std::vector<std::pair<std::string, std::string>> Pairs() const;
    /// How many headers the block holds.
    std::size_t Size() const { return index.size(); }
    /// The line of header `i` as libcurl reads it ("Name: value", or "Name;" for an empty value),
    /// NUL-terminated; owned by the block and valid until the block changes.
    char* Line(std::size_t i) { return lines.data() + index[i].offset; }
    /// Empties the block, keeping its room.
    void Clear();

    /// As the public Add, with `who` opening the error messages.
    void Add(std::string_view name, std::string_view value, const char* who);

private:
    struct Entry {
        std::size_t offset; // into lines
        std::size_t nameLength;
        std::size_t length;      // without its NUL
        std::uint32_t signature; // of the name, case aside: tells most other names apart at once
    };

    std::string_view NameOf(const Entry& entry) const { return std::string_view(lines).substr(entry.offset, entry.nameLength); }
    std::string_view ValueOf(const Entry& entry) const;
    // The entry of this name, or -1.
    std::ptrdiff_t Find(std::string_view name, std::uint32_t signature) const;
    void Place(std::string_view name, std::string_view value, std::uint32_t signature);

    // Every line in one buffer, each ending in NUL, in the order first added: adding costs an
    // append, and the list handed to libcurl points into it instead of copying every line.
    std::string lines;
    std::vector<Entry> index; // one per line, in order
};

} // namespace Tovra::Engine
