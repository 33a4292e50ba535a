#include <tovra/engine/json/Json.h>

#include <array>
#include <string>
#include <string_view>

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

// The plainest answers, read without the library's lexer, which costs about a hundred
// instructions a character (it keeps every character twice, for its messages): an object whose
// keys and values are strings of printable ASCII without a quote or backslash, or null, with
// JSON's whitespace between tokens. For such text there is nothing to decode or check: the
// bytes between the quotes are the value. Anything else, valid JSON or not, is left to the
// library, whole, so its readings and messages stay the only ones.
class PlainObject {
public:
    explicit PlainObject(std::string_view text)
        : text(text)
    {}

    // Whether the whole text has the plain form; calls `member(key, value)` for each member in
    // order when `member` is given (value null for JSON null), stopping at the first false.
    template <class Member> bool Read(Member&& member)
    {
        position = 0;
        SkipSpace();
        if (!Take('{')) return false;
        SkipSpace();
        if (!Take('}')) {
            for (;;) {
                std::string_view key;
                if (!String(key)) return false;
                SkipSpace();
                if (!Take(':')) return false;
                SkipSpace();
                std::string_view value;
                bool isNull = false;
                if (text.substr(position, 4) == "null") {
                    position += 4;
                    isNull = true;
                } else if (!String(value)) {
                    return false;
                }
                if (!member(key, isNull ? nullptr : &value)) return false;
                SkipSpace();
                if (Take('}')) break;
                if (!Take(',')) return false;
                SkipSpace();
            }
        }
        SkipSpace();
        return position == text.size();
    }

private:
    void SkipSpace()
    {
        while (position < text.size()
               && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r'))
            ++position;
    }
    bool Take(char c)
    {
        if (position >= text.size() || text[position] != c) return false;
        ++position;
        return true;
    }
    bool String(std::string_view& out)
    {
        if (!Take('"')) return false;
        std::size_t start = position;
        for (; position < text.size(); ++position) {
            char c = text[position];
            if (c == '"') {
                out = text.substr(start, position - start);
                ++position;
                return true;
            }
            if (c < 0x20 || c > 0x7E || c == '\\') return false;
        }
        return false;
    }

    std::string_view text;
    std::size_t position = 0;
};

} // namespace

bool ReadFlatStrings(std::string_view text, void* record, FlatMemberSetter set)
{
    // Read whole before anything is written, so a text that turns out not to be plain half way
    // reaches the library with the record untouched. Answers have a handful of members; one with
    // more than fit here goes to the library too.
    struct Member {
        std::string_view key;
        std::string_view value;
        bool isNull;
    };
    std::array<Member, 16> members;
    std::size_t count = 0;
    bool plain = PlainObject(text).Read([&](std::string_view key, const std::string_view* value) {
        if (count == members.size()) return false;
        members[count++] = Member{key, value ? *value : std::string_view(), value == nullptr};
        return true;
    });
    if (plain) {
        for (std::size_t i = 0; i < count; ++i) {
            if (members[i].isNull) {
                if (!set(record, members[i].key, nullptr)) return false;
                continue;
            }
            std::string copy(members[i].value);
            if (!set(record, members[i].key, &copy)) return false;
        }
        return true;
    }
    FlatStringReader reader(record, set);
    try {
        return nlohmann::ordered_json::sax_parse(text.data(), text.data() + text.size(), &reader);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

} // namespace Tovra::Engine::Json::Detail
