#pragma once

#include "CliArguments.h"
#include "CliOption.h"
#include "CliValues.h"

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Task.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Tovra::Cli {

/// One subcommand: its name, what it does, its options and the SDK call it makes with them.
struct CliCommand {
    /// Starts the SDK call from the checked values, yielding the result as JSON text.
    using Call = std::function<Engine::Task<std::string>(CliValues, Scripts::Core::TovraEnvironment)>;

    /// `options` in the order the usage lists them. `checkOrder` names them all in the order the
    /// command line is checked, which decides the problem reported first; empty: as listed.
    CliCommand(std::string name, std::string summary, std::vector<CliOption> options, Call call, std::vector<std::string> checkOrder = {});

    /// The options as the usage line writes them.
    std::string Usage() const;
    /// Checks the command line against the options (throws UsageError) and starts the call.
    Engine::Task<std::string> Run(CliArguments& args, Scripts::Core::TovraEnvironment environment) const;

    std::string name;
    std::string summary;
    std::vector<CliOption> options;
    Call call;
    std::vector<std::string> checkOrder;
};

/// Every subcommand, in the order the help lists them.
std::span<const CliCommand> AllCommands();

} // namespace Tovra::Cli
