#pragma once

#include "CliArguments.h"
#include "CliOption.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Cli {

/// The values of one subcommand's options, checked against its option table.
class CliValues {
public:
    /// Checks `args` against `options`, one option at a time in `order` (their names; empty: as
    /// listed), then rejects any option the table does not name. Throws UsageError for the first
    /// problem met. A secret with a setting reads it from the running engine's settings.
    static CliValues Read(const std::vector<CliOption>& options, const std::vector<std::string>& order, CliArguments& args);

    /// The value of a required, secret or optional-with-fallback option.
    const std::string& Text(const std::string& name) const;
    /// The value of an optional option, when it was given.
    std::optional<std::string> Maybe(const std::string& name) const;
    /// Every value of a repeated option, in order.
    const std::vector<std::string>& All(const std::string& name) const;

private:
    void Take(const CliOption& option, CliArguments& args);
    const std::vector<std::string>& Values(const std::string& name) const;

    std::map<std::string, std::vector<std::string>> values;
};

} // namespace Tovra::Cli
