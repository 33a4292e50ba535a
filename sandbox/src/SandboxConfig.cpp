/*
 * Builds the sandbox's settings in layers: the defaults of SandboxConfig, then a TOML file, then
 * environment variables, each layer replacing only what it names. A key missing from the file or
 * an unset variable leaves the value below it alone. A value of the wrong type or out of range
 * throws std::runtime_error naming the key or variable. The file and the environment hold the port
 * and the token lifetime to the same limits.
 */
#include <tovra/sandbox/SandboxConfig.h>

#include <toml++/toml.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Tovra::Sandbox {

namespace {

// The variable that overrides a settings key, named as the client names its own.
std::string EnvironmentName(std::string_view key)
{
    // "sandbox.token_secret" becomes TOVRA_SANDBOX_TOKEN_SECRET. The cast to unsigned char matters
    // because std::toupper is undefined for negative char values.
    std::string name = "TOVRA_";
    for (char c : key) name += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Takes the text only when all of it is a number in range: "8080" passes, while "80a" leaves a
// character unread, "" and "+80" do not parse, and "70000" is above the limit.
std::optional<int> ParsePort(std::string_view text)
{
    int port = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return std::nullopt;
    return port;
}

// Secret values never appear in these messages: only the key and what was wrong with it.
void ReadText(const toml::table& table, std::string_view key, std::string& target, const std::string& source)
{
    // The dotted key is a path through nested tables, so "api.key" finds `key` under [api].
    auto node = table.at_path(key);
    if (!node) return;
    auto value = node.value<std::string>();
    if (!node.is_string() || !value) throw std::runtime_error("Settings " + source + ": " + std::string(key) + " must be a string");
    target = *value;
}

void ReadPort(const toml::table& table, std::string_view key, int& target, const std::string& source)
{
    auto node = table.at_path(key);
    if (!node) return;
    auto value = node.value<std::int64_t>();
    // The type is checked besides the value because toml++'s value() converts between types, so
    // 8080.0 or true could otherwise pass as an integer. The range is checked in 64 bits, before
    // the cast: 4294967376 would narrow to port 80.
    if (!node.is_integer() || !value || *value < 0 || *value > 65535)
        throw std::runtime_error("Settings " + source + ": " + std::string(key) + " must be a port number from 0 to 65535");
    target = static_cast<int>(*value);
}

// Ten years is far more than any test needs; the cap keeps "exp" far from any overflow.
constexpr std::int64_t MAX_TOKEN_LIFETIME = 10LL * 365 * 24 * 3600;

// Accepts 1 to 315360000 seconds; "0", "315360001" and "3600s" all give nullopt, the last for its
// unread "s".
std::optional<std::int64_t> ParseLifetime(std::string_view text)
{
    std::int64_t seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > MAX_TOKEN_LIFETIME) return std::nullopt;
    return seconds;
}

void ReadLifetime(const toml::table& table, std::string_view key, std::chrono::seconds& target, const std::string& source)
{
    auto node = table.at_path(key);
    if (!node) return;
    auto value = node.value<std::int64_t>();
    if (!node.is_integer() || !value || *value < 1 || *value > MAX_TOKEN_LIFETIME)
        throw std::runtime_error("Settings " + source + ": " + std::string(key) + " must be a whole number of seconds from 1 up");
    target = std::chrono::seconds(*value);
}

void OverrideText(std::string_view key, std::string& target)
{
    // Only an unset variable leaves the target alone; one set to an empty string replaces it with
    // empty text.
    if (const char* value = std::getenv(EnvironmentName(key).c_str())) target = value;
}

} // namespace

SandboxConfig SandboxConfig::FromSettingsFile(const std::filesystem::path& file)
{
    SandboxConfig config;
    std::string source = file.string();
    toml::table table;
    try {
        table = toml::parse_file(source);
    } catch (const toml::parse_error& e) {
        throw std::runtime_error("Cannot read settings " + source + ": " + std::string(e.description()) + " (line "
                                 + std::to_string(e.source().begin.line) + ")");
    }
    ReadText(table, "sandbox.host", config.host, source);
    ReadPort(table, "sandbox.port", config.port, source);
    ReadText(table, "api.key", config.apiKey, source);
    ReadText(table, "sandbox.token_secret", config.tokenSecret, source);
    ReadText(table, "sandbox.issuer", config.issuer, source);
    ReadText(table, "sandbox.currency", config.currency, source);
    ReadText(table, "flagsmith.api_key", config.flagsmithKey, source);
    ReadText(table, "signin.app_client_id", config.appClientId, source);
    ReadText(table, "sandbox.redirect_uri", config.redirectUri, source);
    ReadLifetime(table, "sandbox.token_lifetime", config.tokenLifetime, source);
    std::string stateDirectory;
    ReadText(table, "sandbox.state_directory", stateDirectory, source);
    // An empty entry counts as no entry, so the default directory stays.
    if (!stateDirectory.empty()) config.stateDirectory = stateDirectory;
    ReadText(table, "sandbox.admin_secret", config.adminSecret, source);
    // Must come after the file is read, or the file's values would replace the environment's.
    config.ApplyEnvironment();
    return config;
}

// Applies the variables one by one and throws at the first bad number, so the fields handled
// before it are already changed and those after it are not.
void SandboxConfig::ApplyEnvironment()
{
    OverrideText("sandbox.host", host);
    if (const char* value = std::getenv(EnvironmentName("sandbox.port").c_str())) {
        auto parsed = ParsePort(value);
        if (!parsed) throw std::runtime_error(EnvironmentName("sandbox.port") + " must be a port number from 0 to 65535");
        port = *parsed;
    }
    OverrideText("api.key", apiKey);
    OverrideText("sandbox.token_secret", tokenSecret);
    OverrideText("sandbox.issuer", issuer);
    OverrideText("sandbox.currency", currency);
    OverrideText("flagsmith.api_key", flagsmithKey);
    OverrideText("signin.app_client_id", appClientId);
    OverrideText("sandbox.redirect_uri", redirectUri);
    // Goes through a string because OverrideText writes to one; with the variable unset, the same
    // path is put back. Unlike an empty entry in the file, an empty variable clears the directory.
    std::string state = stateDirectory.string();
    OverrideText("sandbox.state_directory", state);
    stateDirectory = state;
    OverrideText("sandbox.admin_secret", adminSecret);
    if (const char* value = std::getenv(EnvironmentName("sandbox.token_lifetime").c_str())) {
        auto parsed = ParseLifetime(value);
        if (!parsed) throw std::runtime_error(EnvironmentName("sandbox.token_lifetime") + " must be a whole number of seconds from 1 up");
        tokenLifetime = std::chrono::seconds(*parsed);
    }
}

} // namespace Tovra::Sandbox
