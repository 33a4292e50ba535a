/*
 * Spells out a position in a JSON document by following parent links. Append recurses to the root
 * before adding its own step, so the steps come out in reading order, as in items[2].name.
 */
#include <tovra/engine/json/JsonPath.h>

namespace Tovra::Engine::Json {

std::string JsonPath::ToString() const
{
    if (kind == Kind::Root) return "(top level)";
    std::string out;
    Append(out);
    return out;
}

void JsonPath::Append(std::string& out) const
{
    if (parent) parent->Append(out);
    switch (kind) {
    case Kind::Root: break;
    case Kind::Member:
        // Nothing precedes a member of the top level, so it reads name and not .name.
        if (!out.empty()) out += '.';
        out += name;
        break;
    case Kind::Index: out += '[' + std::to_string(index) + ']'; break;
    case Kind::Key:
        out += "[\"";
        out += name;
        out += "\"]";
        break;
    }
}

} // namespace Tovra::Engine::Json
