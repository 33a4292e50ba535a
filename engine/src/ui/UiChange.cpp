#include <tovra/engine/ui/UiChange.h>

#include <algorithm>
#include <span>
#include <string>

namespace Tovra::Engine {

namespace {

const char* OpName(UiChangeOp op)
{
    switch (op) {
    case UiChangeOp::Add: return "add";
    case UiChangeOp::Remove: return "remove";
    case UiChangeOp::Name: return "name";
    case UiChangeOp::ClassAdded: return "addClass";
    case UiChangeOp::ClassRemoved: return "removeClass";
    case UiChangeOp::Style: return "style";
    case UiChangeOp::Text: return "text";
    case UiChangeOp::ToggleValue: return "value";
    case UiChangeOp::Enabled: return "enabled";
    case UiChangeOp::Picking: return "picking";
    }
    return "?";
}

} // namespace

nlohmann::json UiChange::ToJson() const
{
    nlohmann::json out = {{"op", OpName(op)}, {"id", id}};
    switch (op) {
    case UiChangeOp::Add:
        for (auto& [key, value] : element.items()) out[key] = value;
        break;
    case UiChangeOp::Remove: break;
    case UiChangeOp::Name:
    case UiChangeOp::ClassAdded:
    case UiChangeOp::ClassRemoved:
    case UiChangeOp::Text: out["v"] = text; break;
    case UiChangeOp::ToggleValue:
    case UiChangeOp::Enabled: out["v"] = flag; break;
    case UiChangeOp::Picking: out["v"] = flag ? "position" : "ignore"; break;
    case UiChangeOp::Style: {
        auto values = nlohmann::json::object();
        for (auto& [property, value] : styles)
            values[std::string(StylePropertyName(property))] = value ? value->ToJson() : nlohmann::json(nullptr);
        out["s"] = std::move(values);
        break;
    }
    }
    return out;
}

namespace {

bool SameProperties(const UiChange& a, const UiChange& b)
{
    if (a.styles.size() != b.styles.size()) return false;
    for (std::size_t i = 0; i < a.styles.size(); ++i)
        if (a.styles[i].first != b.styles[i].first) return false;
    return true;
}

// Style records over the same properties, as one table:
//   {"op":"styles","p":["left","top"],"rows":[[12,"42.5%","10px"],[13,...]]}
// An animation writes the same few properties on many elements every frame; naming them once
// halves what the preview sends.
void AppendStyleTable(std::string& out, const std::vector<const UiChange*>& rows)
{
    out += R"({"op":"styles","p":[)";
    for (std::size_t i = 0; i < rows.front()->styles.size(); ++i) {
        if (i) out += ',';
        out += '"';
        out += StylePropertyName(rows.front()->styles[i].first); // CSS names: nothing to escape
        out += '"';
    }
    out += R"(],"rows":[)";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += ',';
        out += '[';
        out += std::to_string(rows[r]->id);
        for (auto& [property, value] : rows[r]->styles) {
            out += ',';
            if (value) value->AppendJson(out);
            else out += "null";
        }
        out += ']';
    }
    out += "]}";
}

// The tables for a run of neighbouring style records. Records of different elements do not
// depend on each other, so when no element appears twice the run is grouped by properties
// (each table in the order of its first record); otherwise only neighbours share a table, so
// the later record of an element still wins.
void AppendStyleRun(std::string& out, std::span<const UiChange> run)
{
    std::vector<std::uint64_t> ids;
    ids.reserve(run.size());
    for (auto& change : run) ids.push_back(change.id);
    std::sort(ids.begin(), ids.end());
    bool distinct = std::adjacent_find(ids.begin(), ids.end()) == ids.end();

    std::vector<std::vector<const UiChange*>> tables;
    for (auto& change : run) {
        auto table = distinct ? std::find_if(tables.begin(), tables.end(), [&](auto& t) { return SameProperties(*t.front(), change); })
                              : (tables.empty() || !SameProperties(*tables.back().front(), change) ? tables.end() : tables.end() - 1);
        if (table == tables.end()) tables.push_back({&change});
        else table->push_back(&change);
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i) out += ',';
        AppendStyleTable(out, tables[i]);
    }
}

} // namespace

std::string UiChange::ToJsonText(const std::vector<UiChange>& changes)
{
    std::string out;
    AppendJsonText(out, changes);
    return out;
}

void UiChange::AppendJsonText(std::string& out, const std::vector<UiChange>& changes)
{
    out.reserve(out.size() + 2 + changes.size() * 40); // a moving element takes about 40 bytes
    out += '[';
    for (std::size_t i = 0; i < changes.size();) {
        if (i) out += ',';
        if (changes[i].op != UiChangeOp::Style) {
            out += changes[i].ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            ++i;
            continue;
        }
        // Records apply in order: a style record never moves past another kind of record.
        std::size_t end = i + 1;
        while (end < changes.size() && changes[end].op == UiChangeOp::Style) ++end;
        AppendStyleRun(out, std::span<const UiChange>(changes).subspan(i, end - i));
        i = end;
    }
    out += ']';
}

} // namespace Tovra::Engine
