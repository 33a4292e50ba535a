#include <tovra/engine/json/Json.h>

#include <simdjson.h>

#include <string>
#include <string_view>

namespace Tovra::Engine::Json::Detail {

namespace {

// Larger texts are no answer a shortcut pays for; the document path reads them, and the
// reusable buffers below stay small.
constexpr std::size_t MAX_FLAT_TEXT = 64 * 1024;

// The parser and its padded input, kept per thread from one answer to the next: a parser
// sizes its buffers on first use, and answers arrive one at a time on the engine's thread. They
// hold nothing of an answer past the call that reads it.
struct Scratch {
    simdjson::ondemand::parser parser{MAX_FLAT_TEXT};
    std::string padded;
    std::string value;
};

} // namespace

bool ReadFlatStrings(std::string_view text, void* record, FlatMemberSetter set)
{
    if (text.size() > MAX_FLAT_TEXT) return false;
    thread_local Scratch scratch;
    // simdjson reads a few bytes past the end of its input, so the text goes into a buffer
    // with room for that.
    scratch.padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    scratch.padded.assign(text);

    // Any error, or any value other than a string or null, hands the whole text to the document
    // path, whose readings and messages are the only ones; here nothing is reported.
    simdjson::ondemand::document document;
    if (scratch.parser.iterate(scratch.padded.data(), scratch.padded.size(), scratch.padded.capacity()).get(document)) return false;
    simdjson::ondemand::object object;
    if (document.get_object().get(object)) return false;
    for (auto member : object) {
        std::string_view key;
        if (member.unescaped_key().get(key)) return false;
        simdjson::ondemand::value value;
        if (member.value().get(value)) return false;
        bool isNull = false;
        if (value.is_null().get(isNull)) return false;
        if (isNull) {
            if (!set(record, key, nullptr)) return false;
            continue;
        }
        std::string_view string;
        if (value.get_string().get(string)) return false;
        scratch.value.assign(string);
        if (!set(record, key, &scratch.value)) return false;
    }
    // The object must be the whole text: there is no location left once it is.
    const char* rest = nullptr;
    return document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

} // namespace Tovra::Engine::Json::Detail
