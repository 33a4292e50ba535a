/*
 * Checks that a file is replaced as a whole or not at all: new content goes to a temporary file
 * beside the target, which then takes the target's place. The tests look at the folder before,
 * during and after a write, including writes that are made to fail. After each failure the old
 * content must still be there and no temporary file may remain. Reading is checked for its size
 * limit and for telling a missing file from one that can't be read.
 */
#include <tovra/engine/storage/AtomicFile.h>
#include <tovra/engine/storage/StorageError.h>

#include "StorageFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/resource.h>

using namespace Tovra::Engine;
using namespace Tovra::Testing;

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFiles)
{
    TempDir dir;
    // Neither folder exists yet. Write creates both, and each must be private, not just the
    // innermost.
    const auto file = dir / "new" / "deeper" / "state.json";
    AtomicFile::Write(file, "old");
    AtomicFile::Write(file, "new content");
    EXPECT_EQ(ReadBytes(file), "new content");
    EXPECT_EQ(FileNames(file.parent_path()), std::vector<std::string>{"state.json"});
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(dir / "new"), 0700u);
    EXPECT_EQ(ModeOf(dir / "new" / "deeper"), 0700u);
    EXPECT_EQ(AtomicFile::Read(file, 100), "new content");
}

TEST(AtomicFile, TheHookRunsWithTheNewContentWrittenAndTheOldStillInPlace)
{
    TempDir dir;
    const auto file = dir / "state.json";
    AtomicFile::Write(file, "old");
    int runs = 0;
    AtomicFile::Write(file, "new content", [&] {
        ++runs;
        EXPECT_EQ(ReadBytes(file), "old");
        const auto names = FileNames(dir.Path());
        ASSERT_EQ(names.size(), 2u);
        // Index 1 is the temporary file because "state.json" is the beginning of its name and so
        // sorts before it.
        EXPECT_TRUE(names[1].starts_with("state.json.tmp-")) << names[1];
        EXPECT_EQ(ReadBytes(dir / names[1]), "new content") << "the new content is whole before the hook runs";
    });
    // Without this count a hook that never ran would skip its checks unnoticed.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ReadBytes(file), "new content");

    // A hook that throws keeps the old content and leaves nothing behind.
    EXPECT_THROW(AtomicFile::Write(file, "never", [] { throw std::runtime_error("the caller changed its mind"); }), std::runtime_error);
    EXPECT_EQ(ReadBytes(file), "new content");
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"state.json"});
}

TEST(AtomicFile, ReadersSeeTheOldOrTheNewFileNeverAMix)
{
    TempDir dir;
    const auto file = dir / "state.json";
    // Large enough that a plain truncate-and-write would be caught half done.
    const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
    AtomicFile::Write(file, a);

    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0, torn = 0;
    std::thread reader([&] {
        // The second condition guarantees at least one read, even if all the writes finish before
        // the thread gets going.
        while (writing || reads == 0) {
            auto content = AtomicFile::Read(file, 1 << 20);
            // A missing file counts as torn too, since the name must exist at every moment.
            if (!content || (*content != a && *content != b)) ++torn;
            ++reads;
        }
    });
    // Starts with b over the a already in place, so each write changes the content.
    for (int i = 0; i < 60; ++i) AtomicFile::Write(file, i % 2 ? a : b);
    writing = false;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"state.json"});
}

TEST(AtomicFile, FailedWritesKeepTheOldTargetAndCleanUp)
{
    TempDir dir;
    const auto file = dir / "state.json";
    AtomicFile::Write(file, "old");

    // The disk "fills up" half way through the new content.
    {
        // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit fails
        // with an error instead, which Write can turn into a StorageError.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        // Only the soft limit is lowered, so the process may raise it again. Of the 64 KiB, 4 KiB
        // fit.
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The result is kept in a flag so that limit and handler are restored before any check, as
        // the limit applies to every file the process writes.
        bool threw = false;
        try {
            AtomicFile::Write(file, std::string(64 * 1024, 'x'));
        } catch (const StorageError&) {
            threw = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_TRUE(threw);
    }
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"state.json"});

    // The rename itself fails: the target is a folder with something in it.
    std::filesystem::create_directories(dir / "busy" / "child");
    // A file can't be renamed over a folder, so this fails after the temporary file was written,
    // and that file has to be removed.
    EXPECT_THROW(AtomicFile::Write(dir / "busy", "x"), StorageError);
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"busy", "state.json"}));

    // A folder on the way is a file.
    try {
        AtomicFile::Write(dir / "state.json" / "inner" / "x.json", "x");
        ADD_FAILURE() << "wrote below a file";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "state.json" / "inner" / "x.json").string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(file), "old");
}

TEST(AtomicFile, ReadTellsMissingFromUnreadable)
{
    TempDir dir;
    EXPECT_EQ(AtomicFile::Read(dir / "missing.json", 10), std::nullopt);
    EXPECT_EQ(AtomicFile::Read(dir / "no-folder" / "missing.json", 10), std::nullopt);
    EXPECT_THROW(AtomicFile::Read(dir.Path(), 10), StorageError); // a folder
    WriteBytes(dir / "big", std::string(11, 'x'));
    // The limit is inclusive: 11 bytes are refused at 10 and accepted at 11. Too large is an
    // error, not a shortened result.
    EXPECT_THROW(AtomicFile::Read(dir / "big", 10), StorageError);
    EXPECT_EQ(AtomicFile::Read(dir / "big", 11), std::string(11, 'x'));
}
