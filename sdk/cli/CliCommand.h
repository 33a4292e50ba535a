#pragma once

#include "CliArguments.h"

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/async/Task.h>

#include <functional>
#include <string>
#include <vector>

namespace Tovra::Cli {

/// One subcommand: its name, what it does, its options for the help text, and the call it makes.
/// `run` reads its options and returns the task of the SDK call, yielding the result as JSON text.
struct CliCommand {
    std::string name;
    std::string summary;
    std::string options;
    std::function<Engine::Task<std::string>(CliArguments&, Scripts::Core::TovraEnvironment)> run;
};

/// Every subcommand, in the order the help lists them.
const std::vector<CliCommand>& AllCommands();

} // namespace Tovra::Cli
