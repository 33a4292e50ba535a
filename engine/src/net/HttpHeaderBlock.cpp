#include <tovra/engine/net/HttpHeaderBlock.h>

#include <tovra/engine/net/HttpError.h>

#include <algorithm>
#include <array>

namespace Tovra::Engine {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameHeaderName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// RFC 9110 token characters: anything else in a name would corrupt the request head. A table,
// because every request checks a dozen names.
constexpr std::array<bool, 256> TOKEN_CHARS = [] {
    std::array<bool, 256> table{};
    for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// Checks a name and gives its signature: the length and three letters, case aside (a request
// sets a dozen names, many alike in length and prefix). Equal names have equal signatures;
// SameHeaderName settles the rest. False when the name is not a token.
bool CheckName(std::string_view name, std::uint32_t& signature)
{
    if (name.empty()) return false;
    for (char c : name)
        if (!TOKEN_CHARS[static_cast<unsigned char>(c)]) return false;
    auto letter = [&](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(Lower(name[index]))); };
    signature
        = static_cast<std::uint32_t>(name.size() & 0xFF) | letter(0) << 8 | letter(name.size() / 2) << 16 | letter(name.size() - 1) << 24;
    return true;
}

// A line break or NUL in a value would end the header early and start a header of the value's choosing.
bool BreaksLine(std::string_view value)
{
    return std::any_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void AppendLine(std::string& lines, std::string_view name, std::string_view value)
{
    lines.append(name);
    if (value.empty()) {
        lines += ';'; // libcurl's form of a header sent with an empty value
    } else {
        lines += ": ";
        lines.append(value);
    }
    lines += '\0';
}

} // namespace

void HttpHeaderBlock::Add(std::string_view name, std::string_view value, const char* who)
{
    std::uint32_t signature = 0;
    if (!CheckName(name, signature)) throw HttpError(std::string(who) + ": '" + std::string(name) + "' is not a valid header name");
    if (BreaksLine(value))
        throw HttpError(std::string(who) + ": the value of header '" + std::string(name) + "' contains a line break or NUL byte");
    Place(name, value, signature);
}

void HttpHeaderBlock::AddAll(const HttpHeaderBlock& other)
{
    if (&other == this) return; // every name is already there, with its value
    bool clash = std::any_of(other.index.begin(), other.index.end(),
                             [&](const Entry& entry) { return Find(other.NameOf(entry), entry.signature) >= 0; });
    if (!clash) {
        // The common case, a block of names this one lacks: one copy, its index moved along.
        if (index.empty()) index.reserve(other.index.size() + 8);
        std::size_t base = lines.size();
        lines.append(other.lines);
        for (const Entry& entry : other.index) index.push_back(Entry{entry.offset + base, entry.nameLength, entry.length, entry.signature});
        return;
    }
    for (const Entry& entry : other.index) Place(other.NameOf(entry), other.ValueOf(entry), entry.signature);
}

bool HttpHeaderBlock::Has(std::string_view name) const
{
    std::uint32_t signature = 0;
    return CheckName(name, signature) && Find(name, signature) >= 0;
}

std::vector<std::pair<std::string, std::string>> HttpHeaderBlock::Pairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(index.size());
    for (const Entry& entry : index) pairs.emplace_back(NameOf(entry), ValueOf(entry));
    return pairs;
}

void HttpHeaderBlock::Clear()
{
    lines.clear();
    index.clear();
}

std::string_view HttpHeaderBlock::ValueOf(const Entry& entry) const
{
    // "Name: value", or "Name;" for an empty value
    std::string_view text = std::string_view(lines).substr(entry.offset, entry.length);
    return text.size() > entry.nameLength + 1 ? text.substr(entry.nameLength + 2) : std::string_view();
}

std::ptrdiff_t HttpHeaderBlock::Find(std::string_view name, std::uint32_t signature) const
{
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index[i].signature == signature && SameHeaderName(NameOf(index[i]), name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void HttpHeaderBlock::Place(std::string_view name, std::string_view value, std::uint32_t signature)
{
    if (std::ptrdiff_t found = Find(name, signature); found >= 0) {
        // A name set again keeps its line where it was, spelt as first set, with the new value.
        Entry& entry = index[static_cast<std::size_t>(found)];
        std::string replacement;
        AppendLine(replacement, NameOf(entry), value);
        lines.replace(entry.offset, entry.length + 1, replacement);
        std::size_t oldLength = entry.length;
        entry.length = replacement.size() - 1;
        for (std::size_t j = static_cast<std::size_t>(found) + 1; j < index.size(); ++j)
            index[j].offset = index[j].offset + entry.length - oldLength;
        return;
    }
    // Room for a typical request's headers at once, rather than growing line by line.
    if (index.empty()) {
        lines.reserve(1024);
        index.reserve(16);
    }
    std::size_t offset = lines.size();
    AppendLine(lines, name, value);
    index.push_back(Entry{offset, name.size(), lines.size() - offset - 1, signature});
}

} // namespace Tovra::Engine
