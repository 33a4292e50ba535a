// What the app shell's controllers (and the store's popups) agree on: the class a selected tab
// button wears, the class that shows a dialog, and how a tab's name is compared (whatever its case).
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace Tovra::Samples::ShellNames {

inline constexpr const char* TAB_SELECTED = "tab-selected";
inline constexpr const char* VISIBLE = "visible";

/// `text` in lower case, the form tab names are kept in.
inline std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace Tovra::Samples::ShellNames
