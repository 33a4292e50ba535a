#pragma once

#include <tovra/engine/time/DateTime.h>

#include <string>
#include <string_view>

namespace Tovra::Engine {

/// The conventions of a language and region for showing dates and text to the player.
///
/// A small fixed set is known: "en-US" (what a default-constructed Culture is), "en-GB",
/// "de-DE", "fr-FR", "ja-JP" and "" (the invariant culture, for text machines read back).
/// Names match without regard to case. A Culture is a cheap value; copy it freely.
class Culture {
public:
    /// The en-US culture.
    Culture();

    /// The culture with that name. Throws std::invalid_argument("Unknown culture '<name>'")
    /// for any other name.
    static Culture Get(std::string_view name);

    /// The canonical name, e.g. "en-GB"; empty for the invariant culture.
    const std::string& Name() const;

    /// The short date and short time together (the "g" form), e.g. "12/23/2026 3:05 PM" in
    /// en-US and "23.12.2026 15:05" in de-DE.
    std::string FormatGeneralShort(DateTime value) const;

    /// Title case: in each whitespace-separated word the first letter goes upper case and the
    /// rest lower case, except that a word already written entirely in capitals ("ID") is left
    /// as it is. Only ASCII letters change; every other byte, including UTF-8 sequences and the
    /// whitespace itself, is copied through.
    std::string ToTitleCase(std::string_view text) const;

private:
    struct Conventions;
    explicit Culture(const Conventions* conventions);
    static const Conventions* Lookup(std::string_view name);

    const Conventions* conventions;
};

} // namespace Tovra::Engine
