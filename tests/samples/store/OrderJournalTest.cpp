// The order journal on real files: what survives a reload, when a grant runs against the file,
// what is dropped, and what a damaged or unwritable file does.
#include "store/OrderJournal.h"

#include "support/TempDir.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/storage/StorageError.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace Tovra::Samples;
using Tovra::Testing::TempDir;

namespace {

constexpr std::int64_t NOW = 1767268800000; // 2026-01-01T12:00:00Z
// Held in 64 bits because the tests multiply it: 30 * DAY is 2,592,000,000 ms, more than a 32-bit
// int can hold.
constexpr std::int64_t DAY = 24LL * 3600 * 1000;

// Binary mode keeps every byte, so a file set aside can be compared exactly with the text written.
// A file that cannot be opened reads as "".
std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is in the file before a
// journal opens it.
void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }

// The state of an entry as the file holds it, or "" when the file has no such entry.
std::string StateInFile(const std::filesystem::path& file, const std::string& checkoutId)
{
    // With exceptions off, bad text gives a discarded value. A missing file reads as "" and ends
    // here too, so "<not JSON>" stays distinct from "", which means a readable file without the
    // entry.
    auto document = nlohmann::json::parse(Read(file), nullptr, false);
    if (document.is_discarded()) return "<not JSON>";
    for (const auto& entry : document["orders"])
        if (entry["checkoutId"] == checkoutId) return entry["state"];
    return "";
}

// Looks only at the folder itself and returns bare names, which the caller joins to the folder
// again. Directory order is unspecified, so use index 0 only after checking that there is exactly
// one.
std::vector<std::string> Asides(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("orders.json.corrupt-")) names.push_back(entry.path().filename().string());
    return names;
}

// Leaves the state and the judging time to their defaults; the tests count on a new entry being
// Open.
OrderEntry Open(const std::string& id, std::int64_t created = NOW) { return OrderEntry{id, "battle_pass", "guest_0a1b2c3d", created}; }

} // namespace

TEST(OrderJournal, EntriesAndVerdictsSurviveAReload)
{
    TempDir dir;
    const auto file = dir / "orders.json";
    {
        // The inner scope destroys this journal before the next one is built, so what the second
        // one holds can only have come from the file.
        OrderJournal journal(file, NOW);
        journal.Add(Open("chk_1"));
        journal.Add(OrderEntry{"chk_2", "gem", "player-7", NOW + 5});
        journal.Add(Open("chk_1", NOW + 9)); // a second link with the same id changes nothing
        EXPECT_TRUE(journal.Judge("chk_2", OrderState::NotPaid, NOW + 10));
    }
    OrderJournal journal(file, NOW + 20);
    ASSERT_EQ(journal.Entries().size(), 2u);
    const OrderEntry& first = journal.Entries()[0];
    EXPECT_EQ(first.checkoutId, "chk_1");
    EXPECT_EQ(first.itemId, "battle_pass");
    EXPECT_EQ(first.userId, "guest_0a1b2c3d");
    // NOW rather than NOW + 9 shows that the repeated Add did not overwrite the first entry.
    EXPECT_EQ(first.createdMillis, NOW);
    EXPECT_EQ(first.state, OrderState::Open);
    const OrderEntry& second = journal.Entries()[1];
    EXPECT_EQ(second.userId, "player-7");
    EXPECT_EQ(second.state, OrderState::NotPaid);
    EXPECT_EQ(second.judgedMillis, NOW + 10);
    EXPECT_EQ(journal.OpenCount(), 1u);

    // Such ids are ignored without an exception, and Find then returns null for them.
    for (const char* id : {"", ".", ".."}) {
        journal.Add(Open(id));
        EXPECT_FALSE(journal.Find(id)) << "'" << id << "' names no order";
    }
}

TEST(OrderJournal, AGrantRunsOnceWithTheOldFileStillInPlace)
{
    TempDir dir;
    const auto file = dir / "orders.json";
    OrderJournal journal(file, NOW);
    journal.Add(Open("chk_1"));
    int grants = 0;
    // The grant runs inside Judge, before the new state reaches the file. With the opposite order,
    // a crash between the two would leave an order marked paid that the player never received.
    EXPECT_TRUE(journal.Judge("chk_1", OrderState::Paid, NOW, [&] {
        ++grants;
        EXPECT_EQ(StateInFile(file, "chk_1"), "open") << "killed here, the order is verified and granted again";
    }));
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(StateInFile(file, "chk_1"), "paid");
    // Judged paid, it is never granted again, nor judged otherwise.
    EXPECT_FALSE(journal.Judge("chk_1", OrderState::Paid, NOW, [&] { ++grants; }));
    EXPECT_FALSE(journal.Judge("chk_1", OrderState::NotPaid, NOW));
    // An unknown id is refused like a settled one: false, with no grant run.
    EXPECT_FALSE(journal.Judge("chk_unknown", OrderState::Paid, NOW, [&] { ++grants; }));
    EXPECT_EQ(grants, 1);

    // One judged not paid that the backend later reads as paid is granted after all.
    journal.Add(Open("chk_2"));
    // NotPaid is a verdict that can still change to Paid, while Paid is final. The count therefore
    // goes from 1 to 2 here.
    EXPECT_TRUE(journal.Judge("chk_2", OrderState::NotPaid, NOW));
    EXPECT_TRUE(journal.Judge("chk_2", OrderState::Paid, NOW, [&] { ++grants; }));
    EXPECT_EQ(grants, 2);
}

TEST(OrderJournal, AGrantThatThrowsLeavesTheOrderOpen)
{
    TempDir dir;
    const auto file = dir / "orders.json";
    OrderJournal journal(file, NOW);
    journal.Add(Open("chk_1"));
    // The grant's own exception passes through Judge to the caller, and neither memory nor file
    // takes the verdict. That leaves the order open for the retry below.
    EXPECT_THROW(journal.Judge("chk_1", OrderState::Paid, NOW, [] { throw std::runtime_error("inventory full"); }), std::runtime_error);
    EXPECT_EQ(journal.Find("chk_1")->state, OrderState::Open);
    EXPECT_EQ(StateInFile(file, "chk_1"), "open");
    int grants = 0;
    EXPECT_TRUE(journal.Judge("chk_1", OrderState::Paid, NOW, [&] { ++grants; }));
    EXPECT_EQ(grants, 1);
}

TEST(OrderJournal, AGrantThatBuysAgainKeepsTheNewEntry)
{
    TempDir dir;
    const auto file = dir / "orders.json";
    OrderJournal journal(file, NOW);
    journal.Add(Open("chk_1"));
    // The grant calls back into the journal while Judge is still at work. If Judge then saved a
    // list taken before the grant, chk_2 would be missing from the file.
    EXPECT_TRUE(journal.Judge("chk_1", OrderState::Paid, NOW, [&] { journal.Add(Open("chk_2")); }));
    EXPECT_EQ(StateInFile(file, "chk_1"), "paid");
    EXPECT_EQ(StateInFile(file, "chk_2"), "open");
}

TEST(OrderJournal, JudgedEntriesGoAfterAWeekOrBeyondAHundredOpenOnesStay)
{
    TempDir dir;
    const auto file = dir / "orders.json";
    {
        OrderJournal journal(file, NOW);
        journal.Add(Open("chk_old_open", NOW - 30 * DAY));
        journal.Add(Open("chk_old_judged", NOW - 30 * DAY));
        // Judged eight days before NOW, so already past the week that judged entries are kept.
        ASSERT_TRUE(journal.Judge("chk_old_judged", OrderState::NotPaid, NOW - 8 * DAY));
        for (int i = 0; i < 105; ++i) {
            const std::string id = "chk_" + std::to_string(i);
            journal.Add(Open(id, NOW + i));
            // Alternating verdicts show that paid and unpaid entries share one limit. No grant is
            // passed, so Judge must accept a Paid verdict without one.
            ASSERT_TRUE(journal.Judge(id, i % 2 ? OrderState::Paid : OrderState::NotPaid, NOW + i));
        }
        // 101 is the open entry plus 100 judged ones. Of the 105 added in the loop, the five
        // judged earliest, chk_0 to chk_4, have to make room.
        EXPECT_EQ(journal.Entries().size(), 101u) << "the oldest judged go first, the open one stays";
    }
    // The last verdict was at NOW + 104 ms, so eight days later all of them are over a week old.
    // The open entry is 38 days old by then and still stays.
    OrderJournal journal(file, NOW + 8 * DAY);
    ASSERT_EQ(journal.Entries().size(), 1u) << "a week after, only the open entry is left";
    EXPECT_EQ(journal.Entries()[0].checkoutId, "chk_old_open");
    EXPECT_EQ(StateInFile(file, "chk_104"), "") << "what a load drops is gone from the file too";
}

TEST(OrderJournal, ADamagedFileIsSetAsideKeepingWhatCanBeRead)
{
    Tovra::Engine::Log::SetConsoleEnabled(false);
    // Restores console logging from a destructor, so it also happens when a failed ASSERT leaves
    // the test early.
    struct ConsoleBack {
        ~ConsoleBack() { Tovra::Engine::Log::SetConsoleEnabled(true); }
    } consoleBack;
    struct Case {
        const char* name;
        std::string text;
        std::size_t kept;
    };
    const std::string good = R"({"checkoutId":"chk_1","itemId":"gem","userId":"u","created":1,"state":"open","judged":0})";
    // The last case holds six entries: a good one, one lacking fields, one with the id "..", one
    // whose created is text, one with an unknown state, and the good one again. Only chk_1 is
    // kept, and once, because the repeat counts as a duplicate.
    const Case cases[] = {
        {"not JSON", "{\"version\":1,\"orders\":[", 0},
        {"another layout", R"({"version":2,"orders":[]})", 0},
        {"orders not a list", R"({"version":1,"orders":{}})", 0},
        {"a bad entry among good ones",
         R"({"version":1,"orders":[)" + good
             + R"(,{"checkoutId":"chk_2","state":"open"},{"checkoutId":"..","itemId":"g","userId":"u","created":1,"state":"open","judged":0},)"
               R"({"checkoutId":"chk_3","itemId":"g","userId":"u","created":"1","state":"open","judged":0},)"
               R"({"checkoutId":"chk_4","itemId":"g","userId":"u","created":1,"state":"lost","judged":0},)"
             + good + "]}",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the single aside found below belongs to this case.
        TempDir dir;
        const auto file = dir / "orders.json";
        Write(file, c.text);
        OrderJournal journal(file, NOW);
        EXPECT_EQ(journal.Entries().size(), c.kept);
        auto asides = Asides(dir.Path());
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(Read(dir / asides[0]), c.text) << "the damaged file is kept as it was";
        if (c.kept) {
            EXPECT_EQ(StateInFile(file, "chk_1"), "open") << "what could be read is written anew";
        }
    }
}

TEST(OrderJournal, AnUnwritableJournalStillGrantsAndKeepsItsEntriesInMemory)
{
    TempDir dir;
    // A regular file in the folder's place makes the path impossible to create whatever rights the
    // test runs with.
    Write(dir / "blocked", "a file where the journal's folder should be");
    OrderJournal journal(dir / "blocked" / "orders.json", NOW);
    // Add puts the entry in memory before it reports the failed write, so the exception does not
    // mean that the order is unknown.
    EXPECT_THROW(journal.Add(Open("chk_1")), Tovra::Engine::StorageError);
    ASSERT_TRUE(journal.Find("chk_1"));
    int grants = 0;
    // Here the grant succeeds and the save fails, so the order stays Paid in memory, unlike after
    // a grant that throws. Reopening it would grant it twice in the same session.
    EXPECT_THROW(journal.Judge("chk_1", OrderState::Paid, NOW, [&] { ++grants; }), Tovra::Engine::StorageError);
    EXPECT_EQ(grants, 1) << "a full disk must not keep a paid order from the player";
    EXPECT_EQ(journal.Find("chk_1")->state, OrderState::Paid);
    // Returns false without throwing, since a settled order is refused before any write is tried.
    EXPECT_FALSE(journal.Judge("chk_1", OrderState::Paid, NOW, [&] { ++grants; }));
}
