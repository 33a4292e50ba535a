/*
 * Writes one option's usage text, bracketing what may be left off the command line.
 */
#include "CliOption.h"

namespace Tovra::Cli {

std::string CliOption::Usage() const
{
    std::string flag = "--" + name + " " + placeholder;
    switch (need) {
    case Need::Required: return flag;
    case Need::Optional: return "[" + flag + "]";
    case Need::Repeated: return flag + " [" + flag + " ...]";
    // Name key, placeholder K, variable KEY and no setting give [--key K | $KEY].
    case Need::Secret: return "[" + flag + " | $" + variable + (setting.empty() ? "" : " | " + setting + " setting") + "]";
    }
    return flag;
}

} // namespace Tovra::Cli
