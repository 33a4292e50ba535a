#pragma once

#include <optional>
#include <string>

namespace Tovra::Cli {

/// One option of a subcommand: how the usage shows it and what the command line must hold for it.
struct CliOption {
    /// How often the option may be given, and where its value may come from instead.
    enum class Need {
        Required, // once, not empty
        Optional, // at most once; `fallback` when absent
        Repeated, // any number of times, values kept in order
        Secret,   // once, else from `variable` in the environment, else from `setting`; not empty
    };
    /// Throws UsageError when `text` is no value of the option's kind; `option` is its name.
    using Check = void (*)(const std::string& option, const std::string& text);

    std::string name;        // without the leading "--"
    std::string placeholder; // what the usage shows for the value
    Need need = Need::Required;
    Check check = nullptr; // null: any text
    std::optional<std::string> fallback;
    std::string variable; // Secret only
    std::string setting;  // Secret only; "" for none

    /// The option as the usage line writes it, e.g. "[--email E]".
    std::string Usage() const;
};

} // namespace Tovra::Cli
