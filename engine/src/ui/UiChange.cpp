#include <tovra/engine/ui/UiChange.h>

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

std::string UiChange::ToJsonText(const std::vector<UiChange>& changes)
{
    auto list = nlohmann::json::array();
    for (auto& change : changes) list.push_back(change.ToJson());
    return list.dump();
}

} // namespace Tovra::Engine
