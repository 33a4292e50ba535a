#pragma once

// Number reading and writing shared by the style value sources (private to the UI area).

#include <string>
#include <string_view>

namespace Tovra::Engine::StyleText {

/// The number rounded to three decimals, in its shortest form ("42.5", "0", "-3.125").
std::string FormatNumber(float value);
/// The number rounded to three decimals (what the journal sends).
double Rounded(float value);
/// Appends Rounded(value) as a JSON number ("42.5", "0", "-3.125"; null when not finite),
/// without the cost of a general float formatter.
void AppendRounded(std::string& out, float value);
/// Reads a whole decimal number (leading/trailing blanks allowed); throws std::invalid_argument.
float ParseNumber(std::string_view text);
/// The text without leading and trailing blanks.
std::string_view Trim(std::string_view text);

} // namespace Tovra::Engine::StyleText
