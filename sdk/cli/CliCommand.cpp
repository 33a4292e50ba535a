/*
 * Ties a subcommand's options to its SDK call: Run checks the command line and starts the call,
 * and Usage joins the options' usage texts with spaces.
 */
#include "CliCommand.h"

namespace Tovra::Cli {

CliCommand::CliCommand(std::string name, std::string summary, std::vector<CliOption> options, Call call,
                       std::vector<std::string> checkOrder)
    : name(std::move(name))
    , summary(std::move(summary))
    , options(std::move(options))
    , call(std::move(call))
    , checkOrder(std::move(checkOrder))
{}

Engine::Task<std::string> CliCommand::Run(CliArguments& args, Scripts::Core::TovraEnvironment environment) const
{
    // The values are read before call runs, so a UsageError leaves Run directly, not through the
    // task.
    return call(CliValues::Read(options, checkOrder, args), environment);
}

std::string CliCommand::Usage() const
{
    std::string usage;
    for (const auto& option : options) usage += (usage.empty() ? "" : " ") + option.Usage();
    return usage;
}

} // namespace Tovra::Cli
