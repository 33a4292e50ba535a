#include "shell/ScreenFiles.h"

#include <tovra/engine/core/Engine.h>

#include <string>

namespace Tovra::Samples {

std::filesystem::path ScreenFiles::Directory()
{
    if (auto* engine = Engine::Engine::Current()) {
        std::string configured = engine->GetSettings().GetString(DIRECTORY_SETTING);
        if (!configured.empty()) return configured;
    }
    return TOVRA_SCREENS_DIR;
}

std::filesystem::path ScreenFiles::MainLayout() { return Directory() / MAIN_LAYOUT; }

} // namespace Tovra::Samples
