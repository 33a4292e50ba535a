// The flat-answer shortcut for a program that links this file ahead of the engine: it declines
// every text, so each answer is read by the document path, which gives the same records and is
// the only one that reports errors anyway. The shortcut's own file, the engine's one simdjson
// user, is then never taken from the archive, and the program loads neither simdjson nor the
// shared C++ runtime simdjson needs.
#include <tovra/engine/json/Json.h>

namespace Tovra::Engine::Json::Detail {

bool ReadFlatStrings(std::string_view, void*, FlatMemberSetter)
{
    return false;
}

} // namespace Tovra::Engine::Json::Detail
