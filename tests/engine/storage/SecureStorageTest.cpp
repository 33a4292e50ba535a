/*
 * Checks secure storage both through its own interface and by reading and editing the JSON file it
 * leaves on disk. In the fixture tests each Open builds a new store on the same path, so a value
 * counts as kept only after Save and another Open. CountingKeys supplies the key there, while the
 * SecureStorageKeyFile tests run FileKeyProvider against real files, modes, links and locks.
 */
#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/storage/FileKeyProvider.h>
#include <tovra/engine/storage/SecureStorage.h>
#include <tovra/engine/storage/StorageError.h>

#include "StorageFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Tovra::Engine;
using namespace Tovra::Testing;

namespace {

// Hands out one fixed key and counts how often it was asked; can be told to fail first.
class CountingKeys final : public KeyProvider {
public:
    // Equal fills give equal keys, so stores opened with the same fill can read each other's
    // values. With failures at 1, the first Key() throws and the second succeeds.
    explicit CountingKeys(std::uint8_t fill, int failures = 0)
        : fill(fill)
        , failures(failures)
    {}
    SecretKey Key() override
    {
        // Counted before the possible throw, so failed requests are included in calls.
        ++calls;
        if (failures > 0) {
            --failures;
            throw StorageError("keystore is locked");
        }
        std::vector<std::uint8_t> bytes(SecretKey::SIZE, fill);
        return SecretKey(bytes);
    }
    int calls = 0;

private:
    std::uint8_t fill;
    int failures;
};

class SecureStorageFile : public testing::Test {
protected:
    // A new store and a new key provider each time: whatever the result knows came from the file,
    // not from an earlier store's memory.
    std::unique_ptr<SecureStorage> Open(std::uint8_t keyFill = 1) const
    {
        return std::make_unique<SecureStorage>(file, std::make_shared<CountingKeys>(keyFill));
    }
    nlohmann::ordered_json Document() const { return Json::Parse(ReadBytes(file)); }
    // Parses the file again on each call, so it shows what was last saved. A missing name turns
    // into null in the temporary document, and get then throws.
    std::string Entry(const std::string& name) const { return Document()["entries"][name].get<std::string>(); }
    // Changes the file behind the store's back; the tests call it before opening the store that is
    // to meet the change.
    void SetEntry(const std::string& name, const std::string& sealed) const
    {
        auto document = Document();
        document["entries"][name] = sealed;
        WriteBytes(file, document.dump());
    }

    TempDir dir;
    // Must stay below dir, because members are initialised in declaration order and this path is
    // built from it.
    std::filesystem::path file = dir / "secure.json";
};

bool Contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

} // namespace

TEST_F(SecureStorageFile, HoldsNoPlaintextAndFreshNoncesEverySave)
{
    const std::string token = "refresh-token-PLAINTEXT-1234";
    auto store = Open();
    store->SetString("auth.refresh", token);
    store->SetString("auth.copy", token);
    store->SetInt("auth.counter", 424242);
    store->Save();

    const std::string bytes = ReadBytes(file);
    EXPECT_FALSE(Contains(bytes, token));
    EXPECT_FALSE(Contains(bytes, "PLAINTEXT"));
    // Sixteen characters stand for the first 12 bytes of the token in Base64 and the first 8 in
    // hex. Searching for a prefix keeps padding at the end from hiding a match.
    EXPECT_FALSE(Contains(bytes, Crypto::Base64Encode(Crypto::BytesOf(token)).substr(0, 16)));
    EXPECT_FALSE(Contains(bytes, Crypto::ToHex(Crypto::BytesOf(token)).substr(0, 16)));
    EXPECT_FALSE(Contains(bytes, "424242"));
    EXPECT_TRUE(Contains(bytes, "auth.refresh")); // names are visible by design

    // The same value under two names, and the same value saved twice, never look alike.
    const std::string first = Entry("auth.refresh");
    EXPECT_NE(first, Entry("auth.copy"));
    // No value changed since the last save, yet every save must seal again, so the entry has to
    // differ.
    store->Save();
    EXPECT_NE(first, Entry("auth.refresh"));
    EXPECT_EQ(Open()->GetString("auth.refresh"), token);
    EXPECT_EQ(Open()->GetInt("auth.counter"), 424242);
}

TEST_F(SecureStorageFile, ValuesMayBeAnyBytes)
{
    // The explicit length carries the zero bytes into the string; without it the constructor would
    // stop at the leading zero and give an empty value.
    const std::string binary("\x00\xFF\x01 binary\x00tail", 14);
    auto store = Open();
    store->SetString("blob", binary);
    store->Save();
    EXPECT_EQ(Open()->GetString("blob"), binary);
}

TEST_F(SecureStorageFile, TamperedOrMovedValuesReadAbsentAndAreLoggedOnce)
{
    {
        auto store = Open();
        store->SetString("a", "secret-a");
        store->SetString("b", "secret-b");
        store->SetString("c", "secret-c");
        store->SetInt("n", 5);
        store->Save();
    }
    auto sealedA = Crypto::Base64Decode(Entry("a"));
    // The flip is made on the decoded bytes and encoded again, so the entry is still valid Base64
    // and only opening the sealed value can reveal the damage.
    sealedA[sealedA.size() / 2] ^= 0x01;
    SetEntry("a", Crypto::Base64Encode(sealedA)); // one bit flipped
    // The value of c is intact and sealed with the right key, so b can read as absent only if a
    // sealed value is tied to its name.
    SetEntry("b", Entry("c"));                    // c's value moved under b
    SetEntry("n", "%%% not base64 %%%");

    LogCapture log;
    auto store = Open();
    // The three rounds read damaged entries fifteen times (six for a, six for b, three for n), yet
    // only three warnings may appear: one per entry, not one per read.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(store->HasKey("a"));
        EXPECT_EQ(store->GetString("a", "fallback"), "fallback");
        EXPECT_FALSE(store->HasKey("b"));
        EXPECT_EQ(store->GetString("b", "fallback"), "fallback");
        EXPECT_EQ(store->GetInt("n", -1), -1);
        EXPECT_EQ(store->GetString("c"), "secret-c");
    }
    auto warnings = log.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 3u);
    // Sorted so that the checks below do not depend on the order in which the entries were found
    // damaged.
    std::sort(warnings.begin(), warnings.end());
    EXPECT_TRUE(Contains(warnings[0], "'a'")) << warnings[0];
    EXPECT_TRUE(Contains(warnings[1], "'b'")) << warnings[1];
    EXPECT_TRUE(Contains(warnings[2], "'n'")) << warnings[2];
    EXPECT_FALSE(log.Contains("secret-"));

    // Saving keeps what did not open, byte for byte; setting a key replaces it.
    const std::string movedB = Entry("b");
    store->SetString("a", "new-a");
    store->Save();
    EXPECT_EQ(Entry("b"), movedB);
    auto reopened = Open();
    EXPECT_EQ(reopened->GetString("a"), "new-a");
    EXPECT_FALSE(reopened->HasKey("b"));
}

TEST_F(SecureStorageFile, AnotherKeyOpensNothing)
{
    {
        auto store = Open(1);
        store->SetString("a", "secret-a");
        store->SetInt("n", 5);
        store->Save();
    }
    LogCapture log;
    auto store = Open(2);
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("n"));
    // One warning for each of the two entries that the second key cannot open.
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 2u);
    // Failing to open the values must not harm them: the first key still reads the file.
    EXPECT_EQ(Open(1)->GetString("a"), "secret-a");
}

TEST_F(SecureStorageFile, TheKeyIsFetchedOnFirstUseAndRetriedAfterAFailure)
{
    // Puts a saved, empty file in place, so the zero calls below show that constructing a store on
    // an existing file does not ask for the key.
    Open()->Save();
    auto keys = std::make_shared<CountingKeys>(1, /*failures=*/1);
    SecureStorage store(file, keys);
    EXPECT_EQ(keys->calls, 0);
    // This read makes the first call and fails. A later use makes the second and gets the key,
    // which is then kept, so the count ends at 2 however many uses follow.
    EXPECT_THROW(store.GetString("a"), StorageError);
    store.SetString("a", "x");
    store.GetInt("n");
    store.Save();
    EXPECT_EQ(keys->calls, 2);
    EXPECT_THROW(SecureStorage(file, nullptr), std::invalid_argument);
}

TEST(SecureStorageKeyFile, IsCreatedPrivateOnceAndReadBackAfter)
{
    TempDir dir;
    const auto keyFile = dir / "keys" / "nested" / "storage.key";
    FileKeyProvider provider(keyFile);
    // Constructing the provider touches nothing on disk; the file and its folders appear with the
    // first Key().
    EXPECT_FALSE(std::filesystem::exists(keyFile));
    SecretKey first = provider.Key();
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    EXPECT_EQ(ModeOf(dir / "keys"), 0700u);
    // Both missing folders must be created private, not just the innermost one.
    EXPECT_EQ(ModeOf(dir / "keys" / "nested"), 0700u);
    EXPECT_EQ(std::filesystem::file_size(keyFile), SecretKey::SIZE);

    // A second provider has no memory of the first, so an equal key must have come from the file.
    SecretKey again = FileKeyProvider(keyFile).Key();
    EXPECT_TRUE(std::equal(first.Bytes().begin(), first.Bytes().end(), again.Bytes().begin()));
    // A different path gets a different key, which rules out a fixed one.
    SecretKey other = FileKeyProvider(dir / "other.key").Key();
    EXPECT_FALSE(std::equal(first.Bytes().begin(), first.Bytes().end(), other.Bytes().begin()));
}

TEST(SecureStorageKeyFile, AWrongSizedKeyFileIsAnErrorAndIsLeftAlone)
{
    for (std::size_t size : {31u, 33u}) {
        TempDir dir;
        const auto keyFile = dir / "storage.key";
        const std::string content(size, 'k');
        WriteBytes(keyFile, content);
        try {
            FileKeyProvider(keyFile).Key();
            ADD_FAILURE() << "accepted " << size << " bytes";
        } catch (const StorageError& e) {
            EXPECT_TRUE(Contains(e.what(), keyFile.string())) << e.what();
            EXPECT_TRUE(Contains(e.what(), std::to_string(size) + " bytes")) << e.what();
        }
        // The content must survive unchanged: a new key written over it would leave whatever the
        // old one sealed unreadable.
        EXPECT_EQ(ReadBytes(keyFile), content);
    }
}

// A start killed while creating the key could leave an empty key file; nothing was sealed with
// it, so it is replaced, and the new key is complete before its file appears (no temporary left).
TEST(SecureStorageKeyFile, AnEmptyKeyFileIsReplacedAndCreationLeavesNoTemporary)
{
    TempDir dir;
    const auto keyFile = dir / "storage.key";
    // Only an empty file is replaced; one with content of the wrong size is an error, as the test
    // above shows.
    WriteBytes(keyFile, "");
    SecretKey key = FileKeyProvider(keyFile).Key();
    EXPECT_EQ(std::filesystem::file_size(keyFile), SecretKey::SIZE);
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    SecretKey again = FileKeyProvider(keyFile).Key();
    EXPECT_TRUE(std::equal(key.Bytes().begin(), key.Bytes().end(), again.Bytes().begin()));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u) << "only the key file";
}

// A start killed while creating the key leaves its temporary: before the link (a key nothing
// used) or after it (a second name for the key file). Both go; one being written right now stays.
TEST(SecureStorageKeyFile, TemporariesOfAKilledCreationAreRemoved)
{
    TempDir dir;
    const auto keyFile = dir / "storage.key";
    SecretKey key = FileKeyProvider(keyFile).Key();
    WriteBytes(dir / "storage.key.tmp-Unused", std::string(SecretKey::SIZE, 'u'));
    std::filesystem::create_hard_link(keyFile, dir / "storage.key.tmp-Linked");
    WriteBytes(dir / "storage.key.tmp-InWork", "");
    int held = ::open((dir / "storage.key.tmp-InWork").c_str(), O_RDONLY | O_CLOEXEC);
    // flock belongs to the open file description, so this lock also conflicts with one the
    // provider tries to take within the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Its suffix has five characters where the other temporaries have six, so it does not count as
    // one and must stay.
    WriteBytes(dir / "storage.key.tmp-short", "keep");

    SecretKey again = FileKeyProvider(keyFile).Key();
    ::close(held);
    EXPECT_TRUE(std::equal(key.Bytes().begin(), key.Bytes().end(), again.Bytes().begin()));
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"storage.key", "storage.key.tmp-InWork", "storage.key.tmp-short"}));
    // Back to one name: the second link is gone and the key file itself remains.
    EXPECT_EQ(std::filesystem::hard_link_count(keyFile), 1u);
}

TEST(SecureStorageKeyFile, SecretKeysAreMoveOnlyAndWipeWhatTheyLeave)
{
    static_assert(!std::is_copy_constructible_v<SecretKey>);
    std::vector<std::uint8_t> bytes(SecretKey::SIZE, 0xAB);
    SecretKey key(bytes);
    // Cloned before the move, because the move wipes key.
    SecretKey copy = key.Clone();
    SecretKey moved = std::move(key);
    const auto isAll = [](const SecretKey& k, std::uint8_t b) {
        return std::all_of(k.Bytes().begin(), k.Bytes().end(), [b](std::uint8_t x) { return x == b; });
    };
    EXPECT_TRUE(isAll(moved, 0xAB));
    EXPECT_TRUE(isAll(copy, 0xAB));
    EXPECT_TRUE(isAll(key, 0x00)); // NOLINT(bugprone-use-after-move): the wipe is what is tested
    EXPECT_THROW(SecretKey(std::vector<std::uint8_t>(31)), std::invalid_argument);
}
