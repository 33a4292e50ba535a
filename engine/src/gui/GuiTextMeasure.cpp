/*
 * Estimates text height without font data, taking a character as half the font size wide and a
 * line as 1.2 times the font size high. LineCount splits at line breaks and wraps each piece by
 * character count; Height multiplies the result by the line height.
 */
#include <tovra/engine/gui/GuiTextMeasure.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Tovra::Engine {

namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts once.
std::size_t CodePoints(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// Greedy word wrap of one line (no line breaks in it) at `perLine` characters.
int WrappedLines(std::string_view line, std::size_t perLine)
{
    int lines = 1;
    std::size_t used = 0;
    std::size_t start = 0;
    // `<=` lets an empty line pass through once as an empty word; after the last word `start` is
    // size + 1, which ends the loop.
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        std::size_t word = CodePoints(line.substr(start, end - start));
        // The 1 is the space between words. At 10 per line, "hello world" needs 5 + 1 + 5 = 11, so
        // the second word opens a new line.
        std::size_t needed = used == 0 ? word : used + 1 + word;
        if (used > 0 && needed > perLine) {
            ++lines;
            used = word;
        } else {
            used = needed;
        }
        // A word wider than the line spills over into lines of its own.
        while (used > perLine) {
            ++lines;
            used -= perLine;
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

float GuiTextMeasure::LineHeight(const GuiStyle& style) { return style.fontSize > 0 ? static_cast<float>(style.fontSize) * 1.2f : 0.0f; }

int GuiTextMeasure::LineCount(std::string_view text, const GuiStyle& style, float width)
{
    const float charWidth = static_cast<float>(style.fontSize) * 0.5f;
    const bool wrap = style.wordWrap && charWidth > 0 && std::isfinite(width);
    // Font size 14 and width 100 give 100 / 7, so 14 characters. The minimum of 1 matters: with 0,
    // the spill loop in WrappedLines would never end.
    const std::size_t perLine = wrap ? static_cast<std::size_t>(std::max(1.0f, std::floor(width / charWidth))) : 0;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty text still counts as one line, and a trailing line break adds another.
        lines += wrap ? WrappedLines(line, perLine) : 1;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

float GuiTextMeasure::Height(std::string_view text, const GuiStyle& style, float width)
{
    return static_cast<float>(LineCount(text, style, width)) * LineHeight(style);
}

} // namespace Tovra::Engine
