#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovra::Cli {

/// A command line that does not fit the subcommand: reported with the usage, exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// "tovra-cli <subcommand> --name value ..." split into the subcommand and its options. Every
/// option takes a value; an option given twice keeps its values in order.
class CliArguments {
public:
    /// Parses argv (without the program name). Throws UsageError for an option without a value
    /// or a stray word.
    static CliArguments Parse(const std::vector<std::string>& words);

    const std::string& Subcommand() const { return subcommand; }
    bool WantsHelp() const { return help; }

    /// The value of an option that must be present and non-empty. Throws UsageError saying
    /// which: "missing --name", or "--name is empty".
    std::string Require(const std::string& name);
    /// The value of an optional option.
    std::optional<std::string> Optional(const std::string& name);
    /// An option's value, else the environment variable's, else nothing; for secrets, which
    /// are better passed in the environment than on a command line others can read.
    std::optional<std::string> OptionalOrEnvironment(const std::string& name, const char* variable);
    /// Whether the option was given on the command line (with any value, "" included).
    bool Given(const std::string& name) const;
    /// Every value of a repeated option.
    std::vector<std::string> All(const std::string& name);
    /// Throws UsageError naming the first option no step asked for (catches typos).
    void RejectUnused() const;

private:
    std::string subcommand;
    bool help = false;
    std::map<std::string, std::vector<std::string>> options;
    std::map<std::string, bool> used;
};

} // namespace Tovra::Cli
