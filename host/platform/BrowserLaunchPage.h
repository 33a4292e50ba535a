#pragma once

#include <filesystem>
#include <string>

namespace Tovra::Host {

/// What the desktop's browser is started with in place of the preview's address: a command line
/// is visible to every user of the machine (ps, /proc), and the address carries the page's
/// session secret. So the address goes into a small HTML page in the data folder, private to the
/// user (0600), that forwards the browser to it; the browser is given that file's URL. The file
/// lives as long as this object.
class BrowserLaunchPage {
public:
    static constexpr const char* FILE_NAME = "tovra-demo.open.html";

    /// Writes the page forwarding to `address` into `folder` (throws StorageError when it cannot).
    BrowserLaunchPage(const std::filesystem::path& folder, const std::string& address);
    /// Removes the file; never throws.
    ~BrowserLaunchPage();
    BrowserLaunchPage(const BrowserLaunchPage&) = delete;
    BrowserLaunchPage& operator=(const BrowserLaunchPage&) = delete;

    /// The page's file.
    const std::filesystem::path& Path() const { return file; }
    /// Its file:// URL, for the browser's command line (it holds no secret).
    std::string Url() const;

private:
    std::filesystem::path file;
};

} // namespace Tovra::Host
