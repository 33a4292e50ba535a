/*
 * Turns the parsed command line into a map from option name to a list of values, driven by the
 * option table. Read passes each option to Take, which fetches by need and then checks; the
 * accessors only look the lists up afterwards. Bad input raises UsageError, while a wrong order
 * list or accessor name raises logic_error.
 */
#include "CliValues.h"

#include <tovra/engine/Engine.h>

#include <stdexcept>

namespace Tovra::Cli {

namespace {

std::string Secret(const CliOption& option, CliArguments& args)
{
    auto value = args.OptionalOrEnvironment(option.name, option.variable.c_str());
    // An empty value typed on the command line stops here, whereas an empty environment variable
    // goes on to the setting.
    if (value && value->empty() && args.Given(option.name)) throw UsageError("--" + option.name + " is empty");
    if ((!value || value->empty()) && !option.setting.empty()) value = Engine::Engine::Require().GetSettings().GetString(option.setting);
    if (!value || value->empty()) throw UsageError("missing --" + option.name + " (or " + option.variable + " in the environment)");
    return *value;
}

} // namespace

CliValues CliValues::Read(const std::vector<CliOption>& options, const std::vector<std::string>& order, CliArguments& args)
{
    CliValues read;
    if (order.empty()) {
        for (const auto& option : options) read.Take(option, args);
    } else {
        // A table whose order leaves an option out, or names one twice, is a fault of the program.
        if (order.size() != options.size()) throw std::logic_error("the check order does not name each option once");
        for (const auto& name : order) {
            const CliOption* found = nullptr;
            for (const auto& option : options)
                if (option.name == name) found = &option;
            // Take leaves an entry for each option, which exposes repeats: options a, b with order
            // a, a pass the size test but fail at the second a.
            if (!found || read.values.count(name)) throw std::logic_error("the check order does not name each option once");
            read.Take(*found, args);
        }
    }
    args.RejectUnused();
    return read;
}

void CliValues::Take(const CliOption& option, CliArguments& args)
{
    // The entry is made even when no value follows, so Values can tell an absent option from a
    // name outside the table.
    std::vector<std::string>& taken = values[option.name];
    switch (option.need) {
    case CliOption::Need::Required: taken.push_back(args.Require(option.name)); break;
    case CliOption::Need::Optional:
        if (auto value = args.Optional(option.name)) taken.push_back(*value);
        else if (option.fallback) taken.push_back(*option.fallback);
        break;
    case CliOption::Need::Repeated: taken = args.All(option.name); break;
    case CliOption::Need::Secret: taken.push_back(Secret(option, args)); break;
    }
    // Fallbacks, environment values and settings are checked too, not just typed text.
    if (option.check)
        for (const auto& text : taken) option.check(option.name, text);
}

const std::string& CliValues::Text(const std::string& name) const
{
    const auto& found = Values(name);
    // An absent option without a fallback fails here, as does a repeated one given twice.
    if (found.size() != 1) throw std::logic_error("option --" + name + " has no single value");
    return found.front();
}

std::optional<std::string> CliValues::Maybe(const std::string& name) const
{
    const auto& found = Values(name);
    if (found.empty()) return std::nullopt;
    return found.front();
}

const std::vector<std::string>& CliValues::All(const std::string& name) const { return Values(name); }

const std::vector<std::string>& CliValues::Values(const std::string& name) const
{
    auto it = values.find(name);
    if (it == values.end()) throw std::logic_error("option --" + name + " is not in the subcommand's table");
    return it->second;
}

} // namespace Tovra::Cli
