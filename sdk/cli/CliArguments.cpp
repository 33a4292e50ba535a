/*
 * Splits the command line into one subcommand and a map of option values, and keeps track of which
 * options were asked for. Require, Optional and All mark the name they look up as used, so
 * RejectUnused belongs after the last of these calls. Given marks nothing, so testing an option
 * with it alone still leaves it unknown.
 */
#include "CliArguments.h"

#include <cstdlib>

namespace Tovra::Cli {

CliArguments CliArguments::Parse(const std::vector<std::string>& words)
{
    CliArguments args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            args.help = true;
            continue;
        }
        if (word.rfind("--", 0) == 0) {
            std::string name = word.substr(2);
            std::optional<std::string> value;
            // Only the first "=" separates, so "--price=a=b" is the option price with the value
            // "a=b".
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            } else if (i + 1 < words.size()) {
                value = words[++i];
            }
            // "--name=" passes with an empty value; a last "--name" with nothing after it does
            // not.
            if (name.empty() || !value) throw UsageError("option --" + name + " needs a value");
            args.options[name].push_back(*value);
            continue;
        }
        if (!args.subcommand.empty()) throw UsageError("unexpected argument '" + word + "'");
        args.subcommand = word;
    }
    return args;
}

std::string CliArguments::Require(const std::string& name)
{
    auto value = Optional(name);
    if (!value) throw UsageError("missing --" + name);
    if (value->empty()) throw UsageError("--" + name + " is empty");
    return *value;
}

std::optional<std::string> CliArguments::Optional(const std::string& name)
{
    used[name] = true;
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    if (it->second.size() > 1) throw UsageError("--" + name + " given more than once");
    return it->second.front();
}

std::optional<std::string> CliArguments::OptionalOrEnvironment(const std::string& name, const char* variable)
{
    // An option on the command line wins even when its value is empty, whereas an empty
    // environment variable counts as unset.
    if (auto value = Optional(name)) return value;
    if (const char* env = std::getenv(variable); env && *env) return std::string(env);
    return std::nullopt;
}

bool CliArguments::Given(const std::string& name) const { return options.count(name) > 0; }

std::vector<std::string> CliArguments::All(const std::string& name)
{
    used[name] = true;
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

void CliArguments::RejectUnused() const
{
    for (auto& [name, values] : options)
        if (!used.count(name)) throw UsageError("unknown option --" + name);
}

} // namespace Tovra::Cli
