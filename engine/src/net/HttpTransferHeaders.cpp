#include "net/HttpTransfer.h"

#include <tovra/engine/net/HttpError.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The request's own headers: checked when set, kept in one buffer libcurl's list points into.

namespace Tovra::Engine {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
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

// Checks a name and gives the signature that lets SetHeader pass over the lines of other names
// without comparing them (a request sets a dozen names, many alike in length and prefix): the
// length and three letters, case aside. Equal names have equal signatures; SameName settles
// the rest. False when the name is not a token.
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

// Lines libcurl reads but never writes, in buffers it may point into: "Name:" with nothing after
// it tells libcurl to leave out a header it would add itself.
char NO_EXPECT[] = "Expect:";
char NO_ACCEPT[] = "Accept:";
char NO_CONTENT_TYPE[] = "Content-Type:";
char FORM_CONTENT_TYPE[] = "Content-Type: application/x-www-form-urlencoded";

void AppendHeaderLine(std::string& lines, std::string_view name, std::string_view value)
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

void HttpTransfer::SetHeader(std::string_view name, std::string_view value)
{
    RequireIdle("SetHeader");
    std::uint32_t signature = 0;
    if (!CheckName(name, signature)) throw HttpError("HttpRequest::SetHeader: '" + std::string(name) + "' is not a valid header name");
    if (BreaksLine(value))
        throw HttpError("HttpRequest::SetHeader: the value of header '" + std::string(name) + "' contains a line break or NUL byte");
    for (std::size_t i = 0; i < headers.index.size(); ++i) {
        HeaderBuffers::Line& line = headers.index[i];
        if (line.nameSignature != signature || !SameName(std::string_view(headers.lines).substr(line.offset, line.nameLength), name))
            continue;
        // Setting a name again keeps the line where it was, spelt as first set, with the new value.
        std::string replacement;
        AppendHeaderLine(replacement, std::string_view(headers.lines).substr(line.offset, line.nameLength), value);
        headers.lines.replace(line.offset, line.length + 1, replacement);
        std::size_t oldLength = line.length;
        line.length = replacement.size() - 1;
        for (std::size_t j = i + 1; j < headers.index.size(); ++j)
            headers.index[j].offset = headers.index[j].offset + line.length - oldLength;
        return;
    }
    // Room for a typical request's headers at once, rather than growing line by line.
    if (headers.index.empty()) {
        headers.lines.reserve(1024);
        headers.index.reserve(16);
    }
    std::size_t offset = headers.lines.size();
    AppendHeaderLine(headers.lines, name, value);
    headers.index.push_back(HeaderBuffers::Line{offset, name.size(), headers.lines.size() - offset - 1, signature});
}

bool HttpTransfer::HasHeader(std::string_view name) const
{
    std::uint32_t signature = 0;
    if (!CheckName(name, signature)) return false;
    return std::any_of(headers.index.begin(), headers.index.end(), [&](const HeaderBuffers::Line& line) {
        return line.nameSignature == signature && SameName(std::string_view(headers.lines).substr(line.offset, line.nameLength), name);
    });
}

std::vector<std::pair<std::string, std::string>> HttpTransfer::HeaderPairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const HeaderBuffers::Line& line : headers.index) {
        std::string_view text = std::string_view(headers.lines).substr(line.offset, line.length);
        // "Name: value", or "Name;" for an empty value
        std::string_view value = text.size() > line.nameLength + 1 ? text.substr(line.nameLength + 2) : std::string_view();
        pairs.emplace_back(text.substr(0, line.nameLength), value);
    }
    return pairs;
}

void HttpTransfer::BuildHeaderList()
{
    // A request carries what its caller set and what HTTP needs (Host, the body's framing):
    // no "Expect: 100-continue", and no "Accept: */*" of libcurl's own.
    headers.list.clear();
    headers.list.reserve(headers.index.size() + 3);
    auto append = [this](char* line) { headers.list.push_back(curl_slist{line, nullptr}); };
    append(NO_EXPECT);
    if (!HasHeader("Accept")) append(NO_ACCEPT);
    bool callerContentType = HasHeader("Content-Type");
    if (method == HttpMethod::Post && !callerContentType && !bodyIsForm) append(NO_CONTENT_TYPE);
    for (const HeaderBuffers::Line& line : headers.index) append(headers.lines.data() + line.offset);
    if (bodyIsForm && !callerContentType) append(FORM_CONTENT_TYPE);
    for (std::size_t i = 0; i + 1 < headers.list.size(); ++i) headers.list[i].next = &headers.list[i + 1];
}

} // namespace Tovra::Engine
