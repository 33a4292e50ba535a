#include <tovra/engine/core/Settings.h>

#include <toml++/toml.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

namespace Tovra::Engine {

namespace {

std::optional<std::string> ScalarText(const toml::node& node)
{
    if (auto s = node.as_string()) return s->get();
    if (auto i = node.as_integer()) return std::to_string(i->get());
    if (auto f = node.as_floating_point()) {
        std::ostringstream out;
        out << f->get();
        return out.str();
    }
    if (auto b = node.as_boolean()) return b->get() ? "true" : "false";
    // Dates, times and nested containers have no text here; Flatten leaves them out of lists.
    return std::nullopt;
}

void Flatten(const toml::table& table, const std::string& prefix, std::map<std::string, std::string, std::less<>>& values,
             std::map<std::string, std::vector<std::string>, std::less<>>& lists)
{
    for (auto&& [k, node] : table) {
        // The key `directory` inside [storage] becomes "storage.directory".
        std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        if (auto sub = node.as_table()) {
            Flatten(*sub, key, values, lists);
        } else if (auto arr = node.as_array()) {
            std::vector<std::string> items;
            for (auto& item : *arr)
                if (auto text = ScalarText(item)) items.push_back(*text);
            lists[key] = std::move(items);
        } else if (auto text = ScalarText(node)) {
            values[key] = *text;
        }
    }
}

// A settings file is a few hundred bytes of hosts and keys; anything near this is not one.
constexpr std::uintmax_t MAX_FILE_BYTES = 1024 * 1024;
// The TOML library builds and walks its tree recursively: a key of tens of thousands of dotted
// parts overflows the stack inside it. A key cannot span lines, so the dots of a line bound its
// depth (a table header's and its keys' together at most twice that); nested arrays and inline
// tables the library bounds itself.
constexpr std::size_t MAX_DOTS_PER_LINE = 128;

void RequireShallow(std::string_view text, std::string_view source)
{
    std::size_t line = 1;
    std::size_t dots = 0;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            dots = 0;
        } else if (c == '.' && ++dots > MAX_DOTS_PER_LINE) {
            throw SettingsError("Cannot parse settings " + std::string(source) + ": line " + std::to_string(line) + " has more than "
                + std::to_string(MAX_DOTS_PER_LINE) + " dots (keys are limited to that depth)");
        }
    }
}

Settings Parse(std::string_view text, std::string_view source)
{
    RequireShallow(text, source);
    Settings settings;
    try {
        toml::table table = toml::parse(text, source);
        std::map<std::string, std::string, std::less<>> values;
        std::map<std::string, std::vector<std::string>, std::less<>> lists;
        Flatten(table, "", values, lists);
        for (auto& [k, v] : values) settings.Set(k, v);
        for (auto& [k, v] : lists) settings.SetList(k, v);
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << "Cannot parse settings " << source << ": " << e.description() << " (line " << e.source().begin.line << ")";
        throw SettingsError(msg.str());
    }
    return settings;
}

// ASCII only, whatever the locale: keys are ASCII, and this runs for every setting read.
char EnvironmentChar(char c)
{
    // Dots and dashes both become underscores, so "a.b" and "a-b" share one variable.
    if (c == '.' || c == '-') return '_';
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The variable's name is spelt on the stack when it fits.
const char* LookUpEnvironment(std::string_view key)
{
    constexpr std::string_view prefix = "TOVRA_";
    std::array<char, 128> name;
    if (prefix.size() + key.size() >= name.size()) return std::getenv(Settings::EnvironmentName(key).c_str());
    char* out = std::copy(prefix.begin(), prefix.end(), name.begin());
    out = std::transform(key.begin(), key.end(), out, EnvironmentChar);
    *out = '\0';
    return std::getenv(name.data());
}

// Settings are read on every SDK call, and getenv compares its name with every variable of the
// environment each time. So each thread keeps what getenv answered per key for as long as the
// environment's table of entries stays as it was: setenv, unsetenv and putenv each change it
// (an entry's address, the number of entries, or the table itself), and any such change drops
// every answer. An answer points into its entry, so its text is read where it stands.
class EnvironmentAnswers {
public:
    const char* Find(std::string_view key)
    {
        if (!TableUnchanged()) {
            answers.clear();
            table = environ;
            entries.clear();
            for (char** entry = table; entry && *entry; ++entry) entries.push_back(*entry);
            entries.push_back(nullptr);
        }
        for (const Answer& answer : answers)
            if (answer.key == key) return answer.value;
        const char* value = LookUpEnvironment(key);
        // An app reads a handful of keys; a program that reads endless new ones only starts over.
        if (answers.size() >= MAX_ANSWERS) answers.clear();
        answers.push_back(Answer{std::string(key), value});
        return value;
    }

private:
    struct Answer {
        std::string key;
        const char* value;
    };
    static constexpr std::size_t MAX_ANSWERS = 64;

    bool TableUnchanged() const
    {
        if (environ != table || !table) return false;
        // Entry by entry up to the end marker both hold, so a table that shrank is never read
        // past its end.
        for (std::size_t i = 0; table[i] == entries[i]; ++i)
            if (!table[i]) return true;
        return false;
    }

    char** table = nullptr;
    std::vector<char*> entries; // as the table held them, with its end marker
    std::vector<Answer> answers;
};

const char* Environment(std::string_view key)
{
    thread_local EnvironmentAnswers answers;
    return answers.Find(key);
}

} // namespace

Settings Settings::FromFile(const std::filesystem::path& path)
{
    // A folder would read as empty settings (and the app would quietly stand in for the parties
    // the user meant); a device or pipe may never end.
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) throw SettingsError("Cannot read settings file " + path.string() + ": it does not exist");
    if (!std::filesystem::is_regular_file(status))
        throw SettingsError("Cannot read settings file " + path.string() + ": it is not a regular file");
    // stdio rather than a file stream: a stream sets up the C++ locales, a start-up cost a
    // short-lived tool would pay for this read alone.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw SettingsError("Cannot read settings file " + path.string());
    // In chunks, not into a buffer of the cap: the file is tiny, and zeroing a megabyte costs a
    // short-lived tool more than the rest of its start. The cap still holds for a file that grows.
    std::string text;
    std::array<char, 16384> chunk;
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
        text.append(chunk.data(), got);
        if (text.size() > MAX_FILE_BYTES)
            throw SettingsError("Cannot read settings file " + path.string() + ": it is larger than " + std::to_string(MAX_FILE_BYTES) + " bytes");
    }
    if (std::ferror(file.get())) throw SettingsError("Cannot read settings file " + path.string());
    return Parse(text, path.string());
}

Settings Settings::FromToml(std::string_view text) { return Parse(text, "settings"); }

std::string Settings::EnvironmentName(std::string_view key)
{
    std::string name = "TOVRA_";
    for (char c : key) name += EnvironmentChar(c);
    return name;
}

std::optional<std::string> Settings::Find(std::string_view key) const
{
    if (auto view = FindView(key)) return std::string(*view);
    return std::nullopt;
}

std::optional<std::string_view> Settings::FindView(std::string_view key) const
{
    if (const char* env = Environment(key)) return std::string_view(env);
    if (auto it = values.find(key); it != values.end()) return std::string_view(it->second);
    return std::nullopt;
}

std::string Settings::GetString(std::string_view key, std::string_view fallback) const
{
    if (auto v = Find(key)) return std::move(*v);
    return std::string(fallback);
}

std::string Settings::Require(std::string_view key) const
{
    // Here, unlike in Find, an empty value counts as missing.
    if (auto v = Find(key); v && !v->empty()) return std::move(*v);
    throw SettingsError("Setting '" + std::string(key) + "' is not set (file or " + EnvironmentName(key) + ")");
}

std::int64_t Settings::GetInt(std::string_view key, std::int64_t fallback) const
{
    auto v = Find(key);
    if (!v) return fallback;
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // from_chars stops at the first character it cannot use, so "12px" parses as 12 with `end`
    // short of the text's end and is refused. An empty text or an overflow is reported through
    // `ec`.
    if (ec != std::errc() || end != v->data() + v->size()) throw SettingsError("Setting '" + std::string(key) + "' is not a whole number");
    return out;
}

double Settings::GetDouble(std::string_view key, double fallback) const
{
    auto v = Find(key);
    if (!v) return fallback;
    char* end = nullptr;
    double out = std::strtod(v->c_str(), &end);
    // strtod reports no progress by leaving `end` at the start, which for an empty text is also
    // its end; hence the separate test.
    if (v->empty() || end != v->c_str() + v->size()) throw SettingsError("Setting '" + std::string(key) + "' is not a number");
    return out;
}

bool Settings::GetBool(std::string_view key, bool fallback) const
{
    auto v = Find(key);
    if (!v) return fallback;
    // Matching is exact: "True" is refused. A TOML integer 1 is stored as "1" and so reads as
    // true.
    if (*v == "true" || *v == "1" || *v == "yes") return true;
    if (*v == "false" || *v == "0" || *v == "no") return false;
    throw SettingsError("Setting '" + std::string(key) + "' is not true or false");
}

std::vector<std::string> Settings::GetStringList(std::string_view key) const
{
    if (const char* env = Environment(key)) {
        std::vector<std::string> out;
        std::istringstream in{std::string(env)};
        // Splits on whitespace: "a b" gives two words, and an empty variable gives an empty list
        // that still hides the file's.
        for (std::string word; in >> word;) out.push_back(word);
        return out;
    }
    if (auto it = lists.find(key); it != lists.end()) return it->second;
    // A single value is taken as a list of one.
    if (auto it = values.find(key); it != values.end()) return {it->second};
    return {};
}

// Values and lists are separate maps: the same key can be in both, and Find sees only this one.
void Settings::Set(std::string_view key, std::string value) { values[std::string(key)] = std::move(value); }

void Settings::SetList(std::string_view key, std::vector<std::string> list) { lists[std::string(key)] = std::move(list); }

} // namespace Tovra::Engine
