/*
 * Reads and writes the numbers in style values, independently of the locale. Output is cut to
 * three decimals, and input must be one finite number with nothing after it.
 */
#include "ui/StyleText.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Tovra::Engine::StyleText {

double Rounded(float value)
{
    // Rounding in double removes the float's noise: 0.1f widens to about 0.1000000015, becomes 100
    // thousandths and then the double 0.1, which prints as "0.1".
    double rounded = std::round(static_cast<double>(value) * 1000.0) / 1000.0;
    // For example, -0.0004 rounds to negative zero, which compares equal to 0.
    return rounded == 0 ? 0.0 : rounded; // no "-0"
}

void AppendRounded(std::string& out, float value)
{
    // Whole thousandths allow integer output: 42.5 becomes 42500, written as 42 and the fraction
    // 500, whose zeros are then cut to ".5".
    double thousandths = std::round(static_cast<double>(value) * 1000.0);
    if (!std::isfinite(thousandths)) {
        out += "null";
        return;
    }
    char buffer[32];
    // Past 10^15 thousandths a double no longer holds every thousandth: the general form.
    if (std::fabs(thousandths) >= 1e15) {
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, Rounded(value)).ptr);
        return;
    }
    auto whole = static_cast<long long>(thousandths);
    if (whole < 0) out += '-';
    auto magnitude = static_cast<unsigned long long>(whole < 0 ? -whole : whole);
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, magnitude / 1000).ptr);
    if (auto fraction = static_cast<unsigned>(magnitude % 1000)) {
        char digits[4] = {'.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                          static_cast<char>('0' + fraction % 10)};
        // The loop stops at a digit because the fraction is not zero here.
        std::size_t length = 4;
        while (digits[length - 1] == '0') --length;
        out.append(digits, length);
    }
}

std::string FormatNumber(float value) { return fmt::format("{}", Rounded(value)); }

std::string_view Trim(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

float ParseNumber(std::string_view text)
{
    auto trimmed = Trim(text);
    float value = 0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // from_chars accepts a minus sign but no plus.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The ptr test refuses leftovers such as the unit in "10px"; isfinite refuses "inf" and "nan",
    // which from_chars accepts.
    if (trimmed.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw std::invalid_argument("'" + std::string(trimmed) + "' is not a number");
    return value;
}

} // namespace Tovra::Engine::StyleText
