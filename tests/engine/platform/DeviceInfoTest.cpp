/*
 * Runs DeviceInfo::Detect on id files in temporary folders and checks both the values it returns
 * and what it leaves on disk. A test prepares the folder, calls Detect with some Settings and a
 * path, then compares the result with the file and the captured log. The build guid is kept beside
 * the id, in a file named after the id file plus ".build_guid". Each LogCapture has to exist
 * before the Detect call whose lines it checks.
 */
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeviceInfo.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

using namespace Tovra::Engine;
using Tovra::Testing::TempDir;

namespace {

// The whole text has to match, so 33 digits, upper case letters or a trailing newline are all
// refused.
bool IsId(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{32}")); }

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line endings as stored. A file that cannot be opened reads as an empty
    // string, which then differs from any expected id line.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is on disk before Detect
// runs. The folder must already exist, because ofstream does not create one.
void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

TEST(DeviceInfo, IdsAreGeneratedOnceAndKept)
{
    TempDir dir;
    // The test creates neither "state" nor "device", so the checks on the files hold only if
    // Detect makes the folders itself.
    auto idFile = dir / "state" / "device" / "device_id";
    LogCapture log;
    auto first = DeviceInfo::Detect(Settings(), idFile);
    auto second = DeviceInfo::Detect(Settings(), idFile);

    EXPECT_TRUE(IsId(first.deviceUniqueIdentifier)) << first.deviceUniqueIdentifier;
    EXPECT_EQ(second.deviceUniqueIdentifier, first.deviceUniqueIdentifier);
    // The file holds 33 bytes, the 32 digits and a newline, while the returned id has no newline.
    EXPECT_EQ(ReadFile(idFile), first.deviceUniqueIdentifier + "\n");
    EXPECT_TRUE(IsId(first.buildGuid));
    // Both values have the same format, so only this check shows that one is not a copy of the
    // other.
    EXPECT_NE(first.buildGuid, first.deviceUniqueIdentifier);
    EXPECT_EQ(second.buildGuid, first.buildGuid);
    EXPECT_EQ(ReadFile(dir / "state" / "device" / "device_id.build_guid"), first.buildGuid + "\n");
    // Only the two id files: no temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(idFile.parent_path()), {}), 2);
    // A missing file is the normal first start, unlike the corrupt files of the next test, and
    // must not raise a warning.
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
    EXPECT_TRUE(log.Lines(LogLevel::Error).empty());

    // Another install gets another id.
    TempDir other;
    EXPECT_NE(DeviceInfo::Detect(Settings(), other / "device_id").deviceUniqueIdentifier, first.deviceUniqueIdentifier);
}

TEST(DeviceInfo, CorruptIdFilesAreReplacedWithAWarning)
{
    // Each entry breaks the format in its own way. The last one needs its explicit length of 3,
    // since a plain literal would end at the leading NUL and repeat the empty case.
    const std::string contents[] = {
        "",
        "\n",
        "not an id",
        "0123456789ABCDEF0123456789ABCDEF",  // upper case is not what we write
        "0123456789abcdef0123456789abcdef0", // one digit too many
        "0123456789abcdef 0123456789abcdef",
        std::string("\0\1\xff", 3),
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(testing::PrintToString(content));
        // A new folder and a new capture per round keep the rounds apart, so exactly one warning
        // can be expected each time.
        TempDir dir;
        WriteFile(dir / "device_id", content);
        LogCapture log;
        auto info = DeviceInfo::Detect(Settings(), dir / "device_id");
        EXPECT_TRUE(IsId(info.deviceUniqueIdentifier));
        EXPECT_EQ(ReadFile(dir / "device_id"), info.deviceUniqueIdentifier + "\n");
        // This has to be an ASSERT because the next line indexes the first warning. The build guid
        // file is missing here too, but that adds no warning of its own.
        ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
        EXPECT_NE(log.Lines(LogLevel::Warning)[0].find("device id file"), std::string::npos);
    }
    // Surrounding whitespace from a hand edit is not corruption.
    TempDir dir;
    WriteFile(dir / "device_id", "  0123456789abcdef0123456789abcdef\r\n");
    LogCapture log;
    EXPECT_EQ(DeviceInfo::Detect(Settings(), dir / "device_id").deviceUniqueIdentifier, "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
}

TEST(DeviceInfo, MachineDefaultsAndSettingsOverrides)
{
    TempDir dir;
    auto detected = DeviceInfo::Detect(Settings(), dir / "device_id");
    EXPECT_EQ(detected.applicationIdentifier, "com.tovra.demo");
    EXPECT_EQ(detected.appVersion, "1.0.0");
    EXPECT_EQ(detected.runtimeVersion, "tovra-engine 1.0");
    EXPECT_EQ(detected.platformName, "LinuxPlayer");
    EXPECT_EQ(detected.deviceType, DeviceType::Desktop);
    EXPECT_FALSE(detected.isEditor);
    // rfind limited to position 0 can match only at the start, so the result is 0 for a "Linux "
    // prefix and npos otherwise.
    EXPECT_EQ(detected.operatingSystem.rfind("Linux ", 0), 0u) << detected.operatingSystem;
    EXPECT_FALSE(detected.deviceModel.empty());

    // The values differ from the defaults checked above, so a key that was ignored would show up.
    // The type is written in lower case and still has to give Handheld.
    auto settings = Settings::FromToml(R"(
[device]
application_identifier = "com.example.game"
model = "Pixel 8"
operating_system = "Android OS 14 / API-34"
platform = "Android"
runtime_version = "tovra-engine 2.0"
build_guid = "fixed-build"
app_version = "3.1.4"
type = "handheld"
is_editor = true
)");
    TempDir fresh;
    auto info = DeviceInfo::Detect(settings, fresh / "device_id");
    EXPECT_EQ(info.applicationIdentifier, "com.example.game");
    EXPECT_EQ(info.deviceModel, "Pixel 8");
    EXPECT_EQ(info.operatingSystem, "Android OS 14 / API-34");
    EXPECT_EQ(info.platformName, "Android");
    EXPECT_EQ(info.runtimeVersion, "tovra-engine 2.0");
    EXPECT_EQ(info.buildGuid, "fixed-build");
    EXPECT_EQ(info.appVersion, "3.1.4");
    EXPECT_EQ(info.deviceType, DeviceType::Handheld);
    EXPECT_TRUE(info.isEditor);
    // A build guid from the settings replaces the generated one, so nothing is written for it.
    EXPECT_FALSE(std::filesystem::exists(fresh / "device_id.build_guid"));
}

TEST(DeviceInfo, BadSettingsAndUnwritableFilesAreReported)
{
    TempDir dir;
    auto badType = Settings::FromToml("device.type = \"Toaster\"");
    EXPECT_THROW(DeviceInfo::Detect(badType, dir / "device_id"), SettingsError);
    EXPECT_THROW(DeviceInfo::Detect(Settings::FromToml("device.is_editor = \"maybe\""), dir / "device_id"), SettingsError);
    // Both bad settings throw before an id is generated or saved, so a failed start leaves no id
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir / "device_id"));

    // The folder for the id cannot be made: a regular file sits where it should be.
    WriteFile(dir / "blocker", "x");
    LogCapture log;
    auto info = DeviceInfo::Detect(Settings(), dir / "blocker" / "device_id");
    // Failing to save is not fatal: the caller still gets a well-formed id.
    EXPECT_TRUE(IsId(info.deviceUniqueIdentifier));
    EXPECT_TRUE(log.Contains("Cannot save the device id"));
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 2u); // device id and build guid
    // The log may say that saving failed but must not contain the id itself.
    EXPECT_FALSE(log.Contains(info.deviceUniqueIdentifier));
}

TEST(DeviceInfo, TypeNamesRoundTrip)
{
    for (auto type : {DeviceType::Unknown, DeviceType::Handheld, DeviceType::Console, DeviceType::Desktop})
        EXPECT_EQ(ParseDeviceType(DeviceTypeName(type)), type);
    // DeviceTypeName gives a C string, so STREQ is used to compare the text and not the pointers.
    EXPECT_STREQ(DeviceTypeName(DeviceType::Console), "Console");
    EXPECT_EQ(ParseDeviceType("desktop"), DeviceType::Desktop);
    EXPECT_EQ(ParseDeviceType("Phone"), std::nullopt);
}
