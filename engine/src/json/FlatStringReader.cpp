#include <tovra/engine/json/Json.h>

namespace Tovra::Engine::Json::Detail {

namespace {

// Takes the members of a top-level object whose values are all strings or null, straight into
// the record, and gives up at anything else: the document path then reads the text again from
// the start, with all its rules and messages.
class FlatStringReader final : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    FlatStringReader(void* record, FlatMemberSetter set)
        : record(record)
        , set(set)
    {}

    bool null() override { return depth == 1 && set(record, member, nullptr); }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool string(string_t& value) override { return depth == 1 && set(record, member, &value); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return depth++ == 0; }
    bool key(string_t& name) override
    {
        member = std::move(name);
        return true;
    }
    bool end_object() override
    {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    void* record;
    FlatMemberSetter set;
    std::string member; // the name of the value that comes next
    int depth = 0;
};

} // namespace

bool ReadFlatStrings(std::string_view text, void* record, FlatMemberSetter set)
{
    FlatStringReader reader(record, set);
    try {
        return nlohmann::ordered_json::sax_parse(text.data(), text.data() + text.size(), &reader);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

} // namespace Tovra::Engine::Json::Detail
