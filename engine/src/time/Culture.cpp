/*
 * Formats date-times and title-cases text by the conventions of a fixed table of cultures. Lookup
 * finds a row by name, and a Culture holds just a pointer to that row, which lives in static
 * storage and so stays valid however the Culture is copied. FormatGeneralShort interprets the
 * row's pattern, while ToTitleCase reads nothing from it and gives the same result for every
 * culture. Letter tests cover ASCII alone, so the process locale has no influence.
 */
#include <tovra/engine/time/Culture.h>

#include <stdexcept>

namespace Tovra::Engine {

struct Culture::Conventions {
    std::string name;
    // The "g" pattern in the usual notation: yyyy, MM/M, dd/d, HH/H (24-hour), hh/h (12-hour),
    // mm, tt (AM/PM designator); every other character is copied.
    std::string_view generalShortPattern;
    std::string_view amDesignator;
    std::string_view pmDesignator;
};

namespace {

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char ToAsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char ToAsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores ASCII case only: "EN-us" finds "en-US", but "en_US" does not.
bool SameCultureName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToAsciiLower(a[i]) != ToAsciiLower(b[i])) return false;
    return true;
}

void AppendNumber(std::string& out, int value, std::size_t minDigits)
{
    std::string digits = std::to_string(value);
    // Pads but never cuts: 7 with two digits gives "07", and 12 with one digit stays "12".
    if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
    out += digits;
}

// The title-cased form of one word (no whitespace inside).
void AppendTitleWord(std::string& out, std::string_view word)
{
    bool hasUpper = false;
    bool hasLower = false;
    for (char c : word) {
        hasUpper = hasUpper || IsAsciiUpper(c);
        hasLower = hasLower || IsAsciiLower(c);
    }
    // A word whose letters are all capitals is taken as an acronym and kept: "NASA" stays, while
    // "McDONALD" becomes "Mcdonald".
    if (hasUpper && !hasLower) {
        out += word;
        return;
    }
    // The first letter may follow opening punctuation ("(note" → "(Note"). A word that starts
    // with a digit or a non-ASCII character gets no capital; the rest of it is still lowered.
    bool capitalised = false;
    for (char c : word) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool letter = IsAsciiUpper(c) || IsAsciiLower(c);
        if (!capitalised && (letter || byte >= 0x80 || (c >= '0' && c <= '9'))) {
            out += ToAsciiUpper(c);
            capitalised = true;
        } else {
            out += ToAsciiLower(c);
        }
    }
}

} // namespace

const Culture::Conventions* Culture::Lookup(std::string_view name)
{
    static const Conventions KNOWN[] = {
        {"en-US", "M/d/yyyy h:mm tt", "AM", "PM"},
        {"en-GB", "dd/MM/yyyy HH:mm", "am", "pm"},
        {"de-DE", "dd.MM.yyyy HH:mm", "", ""},
        {"fr-FR", "dd/MM/yyyy HH:mm", "", ""},
        {"ja-JP", "yyyy/MM/dd H:mm", "\xE5\x8D\x88\xE5\x89\x8D", "\xE5\x8D\x88\xE5\xBE\x8C"}, // 午前 / 午後
        {"", "MM/dd/yyyy HH:mm", "AM", "PM"},
    };
    for (const auto& c : KNOWN)
        if (SameCultureName(c.name, name)) return &c;
    // Get turns this null into an exception. The default constructor does not check for it, so the
    // "en-US" row must stay in the table.
    return nullptr;
}

Culture::Culture()
    : conventions(Lookup("en-US"))
{}

Culture::Culture(const Conventions* c)
    : conventions(c)
{}

Culture Culture::Get(std::string_view name)
{
    if (const Conventions* c = Lookup(name)) return Culture(c);
    throw std::invalid_argument("Unknown culture '" + std::string(name) + "'");
}

const std::string& Culture::Name() const { return conventions->name; }

std::string Culture::FormatGeneralShort(DateTime value) const
{
    std::string_view pattern = conventions->generalShortPattern;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour12 = value.Hour() % 12 == 0 ? 12 : value.Hour() % 12;
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        // The length of a run of equal characters doubles as the minimum digit count. 5 March
        // 2024, 14:07 becomes "3/5/2024 2:07 PM" under "M/d/yyyy h:mm tt" and "05/03/2024 14:07"
        // under "dd/MM/yyyy HH:mm".
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
        case 'y': AppendNumber(out, value.Year(), run); break;
        case 'M': AppendNumber(out, value.Month(), run); break;
        case 'd': AppendNumber(out, value.Day(), run); break;
        case 'H': AppendNumber(out, value.Hour(), run); break;
        case 'h': AppendNumber(out, hour12, run); break;
        case 'm': AppendNumber(out, value.Minute(), run); break;
        case 's': AppendNumber(out, value.Second(), run); break;
        // The designator is added once for the whole run, however many t's it has.
        case 't': out += value.Hour() < 12 ? conventions->amDesignator : conventions->pmDesignator; break;
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

std::string Culture::ToTitleCase(std::string_view text) const
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Whitespace is copied one for one, so the original spacing survives. Case mapping keeps
        // the length too, which makes the reserve above exact.
        if (IsAsciiSpace(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsAsciiSpace(text[end])) ++end;
        AppendTitleWord(out, text.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace Tovra::Engine
