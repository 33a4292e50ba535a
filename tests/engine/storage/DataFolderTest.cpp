// The data folder holds the store's key, the tokens and the demo's instance file: one that
// another user owns or may write to is refused before anything is read from it, as ssh refuses
// such a folder for its keys.

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/storage/StorageError.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tovra::Engine;

namespace {

// The manual frame clock lets an engine be built without real frame timing. Further settings can
// be added to the result before it is handed over.
EngineOptions OptionsWith(const std::string& key, const std::string& value)
{
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>();
    options.settings.Set(key, value);
    return options;
}

} // namespace

TEST(DataFolder, AFolderOthersMayWriteToOrOwnIsRefusedWithTheReason)
{
    Tovra::Testing::TempDir temp;
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        const char* key;
        std::string reason; // empty: accepted
    };
    // Reading by others is accepted and only write access is refused, for the group as well as for
    // all. The sticky bit is no excuse, although it stops others from deleting files they don't
    // own.
    const Case cases[] = {
        {"private", 0700, false, "storage.directory", ""},
        {"readable by others", 0755, false, "storage.directory", ""},
        {"writable by group", 0770, false, "storage.directory", "writable by group or others (mode 0770)"},
        {"writable by all", 0777, false, "storage.directory", "writable by group or others (mode 0777)"},
        {"sticky and writable by all", 01777, false, "storage.directory", "(mode 1777)"},
        {"the secure file's own folder", 0777, false, "storage.secure_file", "with the setting storage.secure_file"},
        {"owned by another user", 0700, true, "storage.directory", "belongs to another user (uid 65534)"},
    };
    // Gives each case a folder of its own, so no mode or owner carries over.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::geteuid() != 0) {
            std::printf("skipped '%s': only root can give a folder away\n", c.name);
            continue;
        }
        auto folder = temp / ("data-" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        // The mode is set separately because the umask may take bits away when a folder is
        // created.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        // The second setting names a file, so here it is the file's parent folder that has to be
        // refused, before the file itself exists.
        std::string value = std::string(c.key) == "storage.directory" ? folder.string() : (folder / "secure.json").string();
        auto options = OptionsWith(c.key, value);
        // Points the data folder at a sibling that doesn't exist yet. The refusal can then only
        // come from the folder of the secure file.
        if (std::string(c.key) != "storage.directory") options.settings.Set("storage.directory", (temp / "private").string());
        if (c.reason.empty()) {
            Engine engine(std::move(options));
            engine.GetPreferences().SetString("k", "v");
            // Saving shows that an accepted folder can really be used, not just that the engine
            // starts.
            EXPECT_NO_THROW(engine.GetPreferences().Save());
            continue;
        }
        try {
            Engine engine(std::move(options));
            ADD_FAILURE() << "the engine started on the folder";
        } catch (const StorageError& e) {
            // The message must give both the reason and the folder, so that the user knows what to
            // change and where.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
        }
    }
}

TEST(DataFolder, AMissingFolderIsCreatedPrivate)
{
    Tovra::Testing::TempDir temp;
    auto folder = temp / "new" / "data";
    Engine engine(OptionsWith("storage.directory", folder.string()));
    engine.GetPreferences().SetString("k", "v");
    // The folder is looked at only after a save, so the test holds whether it is created at start
    // or with the first write.
    engine.GetPreferences().Save();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}
