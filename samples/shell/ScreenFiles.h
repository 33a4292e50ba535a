#pragma once

#include <filesystem>
#include <string>

namespace Tovra::Samples {

/// Where the sample's screens (layout files and style sheets) live.
class ScreenFiles {
public:
    static constexpr const char* DIRECTORY_SETTING = "samples.screens_directory";
    static constexpr const char* MAIN_LAYOUT = "main.xml";

    /// The screens folder: the current engine's "samples.screens_directory" setting when set (an
    /// installed app points it at its data folder), else the source folder the build was set up with.
    static std::filesystem::path Directory();
    /// The main screen's layout file in that folder.
    static std::filesystem::path MainLayout();
    /// The picture `name` of the folder's "images" as a data URL (SVG or PNG), "" when it cannot
    /// be read: a background image any view can show without reading files.
    static std::string ImageDataUrl(const std::string& name);
};

} // namespace Tovra::Samples
