#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tovra::Engine {
class Settings;
}

namespace Tovra::Samples {

/// The values a game gives the sample's components in its scene set-up, read from the settings
/// in this one place; SampleApp hands them on. The sign-in's own settings ("signin.*") are read
/// by the AuthenticationManager itself.
struct SampleAppSettings {
    static constexpr const char* API_KEY = "api.key";

    /// The shop's API key the backend accepts (a secret: never logged, never shown).
    std::string apiKey;
    /// The main screen's layout file (its folder from "samples.screens_directory").
    std::filesystem::path mainLayout;
    /// The store's item pictures by catalogue index, as data URLs of the screens' images (so the
    /// preview needs no file access); empty entries for pictures that cannot be read.
    std::vector<std::string> itemImages;

    /// Reads every value; an unset one keeps its empty default.
    static SampleAppSettings From(const Engine::Settings& settings);
};

} // namespace Tovra::Samples
