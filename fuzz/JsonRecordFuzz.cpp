// The JSON record mapper on arbitrary text: a record read from it and written back must read
// back the same (an unset optional string comes back as "", the one documented normalisation),
// and writing is stable from then on. Every field kind takes part.
#include "FuzzCheck.h"

#include <tovra/engine/json/Json.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TovraFuzzRecords {

struct Item {
    std::string id;
    std::int32_t quantity = 0;
    std::optional<double> price;
    bool operator==(const Item&) const = default;
};
TOVRA_JSON_RECORD(Item, id, quantity, price)

class Sealed {
public:
    bool operator==(const Sealed&) const = default;

private:
    std::string hidden;
    std::vector<std::uint16_t> codes;
    TOVRA_JSON_RECORD_INTRUSIVE(Sealed, hidden, codes)
};

struct Everything {
    std::string text;
    bool flag = false;
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f32 = 0;
    double f64 = 0;
    std::optional<std::string> maybeText;
    std::optional<std::int64_t> maybeNumber;
    std::optional<Item> maybeItem;
    std::vector<std::string> tags;
    std::vector<std::optional<std::string>> maybeTags;
    std::vector<Item> items;
    std::vector<std::vector<float>> grid;
    std::map<std::string, std::string> metadata;
    std::map<std::string, Item> itemsById;
    std::map<std::string, std::vector<bool>> flagsByName;
    Item item;
    Sealed sealed;
    bool operator==(const Everything&) const = default;
};
TOVRA_JSON_RECORD(Everything, text, flag, i8, u8, i16, u16, i32, u32, i64, u64, f32, f64, maybeText, maybeNumber, maybeItem, tags,
                  maybeTags, items, grid, metadata, itemsById, flagsByName, item, sealed)

// An answer of strings, which Deserialize reads on its shortcuts rather than through the document.
struct Answer {
    std::optional<std::string> url;
    std::string id = "none";
    std::optional<std::string> note = "kept";
    bool operator==(const Answer&) const = default;
};
TOVRA_JSON_RECORD(Answer, url, id, note)

} // namespace TovraFuzzRecords

using TovraFuzzRecords::Everything;
namespace Json = Tovra::Engine::Json;

namespace {

// The shortcuts must read any text exactly as the document does: the same record, or the same error.
void CheckShortcutsAgree(std::string_view text)
{
    using TovraFuzzRecords::Answer;
    std::optional<Answer> direct, viaDocument;
    std::string directError, documentError;
    try {
        direct = Json::Deserialize<Answer>(text);
    } catch (const Tovra::Engine::JsonMappingError& e) {
        directError = e.what();
    }
    try {
        viaDocument = Json::FromValue<Answer>(Json::Parse(text));
    } catch (const Tovra::Engine::JsonMappingError& e) {
        documentError = e.what();
    }
    Tovra::Fuzz::Check(direct == viaDocument, "the shortcut read a record other than the document's");
    Tovra::Fuzz::Check(directError == documentError, "the shortcut failed otherwise than the document");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckShortcutsAgree(text);
    Everything first;
    std::string written;
    try {
        first = Json::Deserialize<Everything>(text);
        written = Json::Serialize(first);
    } catch (const Tovra::Engine::JsonMappingError&) {
        return 0; // not JSON, not this record's shape, or a string the writer refuses by name
    }

    Everything expected = first;
    if (!expected.maybeText) expected.maybeText = "";
    for (auto& tag : expected.maybeTags)
        if (!tag) tag = "";
    Everything second = Json::Deserialize<Everything>(written);
    Tovra::Fuzz::Check(second == expected, "a record read back from its own JSON differs");
    Tovra::Fuzz::Check(Json::Serialize(second) == written, "writing the record again gives other text");
    return 0;
}
