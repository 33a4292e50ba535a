// tovra-demo opens its preview in the desktop's browser only where there is a display; without
// one it says so in one line and starts nothing. The "browser" here writes the arguments it is
// given to a file, so a started browser leaves them behind. Those arguments are anyone's to read
// (ps), so they must not carry the page's secret: the browser gets a private page that forwards
// to the address.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace std::chrono_literals;
using Tovra::Testing::ChildProcess;

namespace {

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DemoBrowserLaunch, OpensTheBrowserOnlyWithADisplay)
{
    for (const char* display : {"", ":99"}) {
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        Tovra::Testing::TempDir folder;
        auto marker = folder.Path() / "browser-started";
        auto settings = folder.Path() / "tovra.toml";
        // Written aside and moved into place, so the file is whole once it exists.
        std::ofstream(settings) << "[browser]\ncommand = [\"sh\", \"-c\", \"printf %s \\\"$*\\\" > " << marker.string() << ".part && mv "
                                << marker.string() << ".part " << marker.string() << "\", \"sh\"]\n";
        ChildProcess demo(
            TOVRA_DEMO_BINARY, {"--port", "0", "--settings", settings.string()},
            {"XDG_CONFIG_HOME=" + folder.Path().string(), "TOVRA_SETTINGS_FILE=", std::string("DISPLAY=") + display, "WAYLAND_DISPLAY="});
        auto line = demo.FirstLine(60s);
        ASSERT_TRUE(line && line->starts_with("Preview: ")) << line.value_or("(no line)") << demo.Errors();
        const std::string url = line->substr(std::string("Preview: ").size());
        const auto page = folder.Path() / "tovra" / "tovra-demo.open.html";
        bool hasDisplay = *display != '\0';
        if (hasDisplay) {
            for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) demo.WaitForOutput("never printed", 10ms);
            ASSERT_TRUE(std::filesystem::exists(marker)) << demo.Errors();
            EXPECT_EQ(ReadAll(marker), "file://" + page.string()) << "the browser opens the private page, nothing else";
            EXPECT_EQ(std::filesystem::status(page).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            auto forward = ReadAll(page);
            EXPECT_NE(forward.find("location.replace(\"" + url + "\")"), std::string::npos) << forward;
            EXPECT_NE(forward.find("content=\"0;url=" + url + "\""), std::string::npos) << forward;
        } else {
            EXPECT_TRUE(demo.WaitForOutput("no display, so no browser is opened", 30s)) << demo.Errors();
        }
        demo.Signal(SIGTERM);
        EXPECT_EQ(demo.Wait(30s), 0) << demo.Errors();
        EXPECT_EQ(std::filesystem::exists(marker), hasDisplay);
        EXPECT_FALSE(std::filesystem::exists(page)) << "removed when the demo stops";

        // The page's address carries this run's secret, and only the Preview line shows it.
        auto secretAt = url.find("/?session=");
        ASSERT_NE(secretAt, std::string::npos) << url;
        const std::string secret = url.substr(secretAt + 10);
        EXPECT_EQ(secret.size(), 32u) << url;
        const std::string everything = demo.Output() + demo.Errors();
        EXPECT_EQ(everything.find(secret), everything.rfind(secret)) << "printed once";
        EXPECT_EQ(ReadAll(marker).find(secret), std::string::npos) << "not on the browser's command line";
    }
}

} // namespace
