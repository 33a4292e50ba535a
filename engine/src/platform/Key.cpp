/*
 * Turns a key name into a Key, trying single characters first and then a table of longer names.
 * The table match is exact and case-sensitive, and an empty or unknown name gives no value.
 */
#include <tovra/engine/platform/Key.h>

#include <array>
#include <cctype>
#include <string>

namespace Tovra::Engine {

std::optional<Key> KeyFromName(std::string_view name)
{
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        // Letters ignore case and count on from Key::A, so the enumeration must keep A to Z in a
        // row: 'c' gives 'C' - 'A' = 2, two places after A.
        if (std::isalpha(c)) return static_cast<Key>(static_cast<int>(Key::A) + (std::toupper(c) - 'A'));
        // Digits must be in a row too: '7' lands seven places after Digit0.
        if (std::isdigit(c)) return static_cast<Key>(static_cast<int>(Key::Digit0) + (c - '0'));
        if (c == ' ') return Key::Space;
    }
    struct Named {
        std::string_view name;
        Key key;
    };
    static constexpr std::array<Named, 11> named{{{"Escape", Key::Escape},
                                                  {"Enter", Key::Enter},
                                                  {"Space", Key::Space},
                                                  {"Tab", Key::Tab},
                                                  {"Backspace", Key::Backspace},
                                                  {"ArrowLeft", Key::Left},
                                                  {"ArrowRight", Key::Right},
                                                  {"ArrowUp", Key::Up},
                                                  {"ArrowDown", Key::Down},
                                                  {"Esc", Key::Escape},
                                                  {"Return", Key::Enter}}};
    for (auto& n : named)
        if (n.name == name) return n.key;
    return std::nullopt;
}

} // namespace Tovra::Engine
