#pragma once

#include <tovra/engine/ui/StyleProperty.h>
#include <tovra/engine/ui/StyleValue.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Engine {

enum class UiChangeOp { Add, Remove, Name, ClassAdded, ClassRemoved, Style, Text, ToggleValue, Enabled, Picking };

/// One record of the UI change journal: what happened to one element. Style records carry
/// every inline value written to the element in a row (a null value means "cleared"), so a
/// frame that moves an element costs one record, not one per property.
struct UiChange {
    UiChangeOp op = UiChangeOp::Add;
    std::uint64_t id = 0;
    std::string text;  ///< name, class or text
    bool flag = false; ///< toggle value, enabled
    std::vector<std::pair<StyleProperty, std::optional<StyleValue>>> styles;
    nlohmann::json element; ///< the Add record's body

    /// The compact JSON form, e.g. {"op":"style","id":12,"s":{"left":"42.5%"}} or
    /// {"op":"add","id":3,"kind":"Label","name":"title","parent":1,"index":0,...}.
    nlohmann::json ToJson() const;
    /// A list of records as one JSON array text (what the preview streams). Neighbouring style
    /// records over the same properties come as one table record,
    /// {"op":"styles","p":["left","top"],"rows":[[12,"42.5%","10px"],...]}; the rest as ToJson.
    static std::string ToJsonText(const std::vector<UiChange>& changes);
    /// ToJsonText, appended to `out`.
    static void AppendJsonText(std::string& out, const std::vector<UiChange>& changes);
};

} // namespace Tovra::Engine
