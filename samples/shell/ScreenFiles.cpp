/*
 * Finds the folder that holds the screens and builds paths and picture data URLs from it. The
 * folder is looked up again on each call, so a changed setting takes effect on the next one.
 */
#include "shell/ScreenFiles.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/crypto/Crypto.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include <string>

namespace Tovra::Samples {

std::filesystem::path ScreenFiles::Directory()
{
    // With no current engine the lookup falls through to the build's folder, just as an empty
    // setting does.
    if (auto* engine = Engine::Engine::Current()) {
        std::string configured = engine->GetSettings().GetString(DIRECTORY_SETTING);
        if (!configured.empty()) return configured;
    }
    return TOVRA_SCREENS_DIR;
}

std::filesystem::path ScreenFiles::MainLayout() { return Directory() / MAIN_LAYOUT; }

std::string ScreenFiles::ImageDataUrl(const std::string& name)
{
    std::filesystem::path path = Directory() / "images" / name;
    // The extension is compared case-sensitively: "logo.png" gives image/png, while "logo.PNG"
    // leaves a null type and so an empty result.
    const char* type = path.extension() == ".svg" ? "image/svg+xml" : path.extension() == ".png" ? "image/png" : nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!type || !in) return {};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::string("data:") + type + ";base64," + Engine::Crypto::Base64Encode(bytes);
}

} // namespace Tovra::Samples
