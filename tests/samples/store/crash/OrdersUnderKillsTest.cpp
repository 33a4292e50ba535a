// Paid orders under SIGKILL: a child buys through the store against one sandbox, paying some
// checkouts and abandoning others, and is killed at a random moment, hundreds of times; each run
// starts on the journal the last one left. After a settling run every paid order has been
// granted, no unpaid one was, and none twice unless the kill fell between the grant and the
// journal's save (the one window the journal leaves: a grant may repeat, never be missed).
#include "support/ChildProcess.h"
#include "support/HttpPump.h"
#include "support/TempDir.h"

#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>
#include <tovra/sandbox/Sandbox.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace Tovra;
using namespace Tovra::Testing;
using namespace std::chrono_literals;

namespace {

constexpr int KILLS = 250;

std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many times each item was granted, from the grants file.
std::map<std::string, int> Grants(const std::filesystem::path& file)
{
    std::map<std::string, int> grants;
    std::istringstream in(Read(file));
    for (std::string line; std::getline(in, line);) ++grants[line];
    return grants;
}

// The journal's entries by item id: their state as the file holds it.
std::map<std::string, std::string> JournalStates(const std::filesystem::path& file)
{
    std::map<std::string, std::string> states;
    auto document = nlohmann::json::parse(Read(file), nullptr, false);
    if (document.is_discarded() || !document.contains("orders")) return states;
    for (const auto& entry : document["orders"]) states[entry["itemId"]] = entry["state"];
    return states;
}

class OrdersUnderKills : public ::testing::Test {
protected:
    ChildProcess Buyer(const std::string& mode, int run, int purchases)
    {
        return ChildProcess(TOVRA_ORDER_BUYER_BINARY,
                            {dir.Path().string(), sandbox.BaseUrl(), sandbox.ApiKey(), sandbox.FlagsmithKey(), grantsFile.string(), mode,
                             std::to_string(run), std::to_string(purchases)});
    }
    // The item ids of the paid checkouts, as the backend's order route tells them.
    std::set<std::string> PaidItems()
    {
        std::set<std::string> paid;
        Engine::HttpClient client;
        for (const std::string& id : sandbox.CheckoutIds()) {
            Engine::HttpRequest order(client, Engine::HttpMethod::Post, sandbox.BaseUrl() + "/sdk/checkout_links/order/" + id);
            order.SetHeader("X-Tovra-Api-Key", sandbox.ApiKey());
            order.SetForm({});
            order.Send();
            EXPECT_TRUE(PumpUntil(
                client, [&] { return order.IsDone(); }, 10s));
            if (order.ResponseCode() == 200) paid.insert(nlohmann::json::parse(order.Body())["items"][0]["id"].get<std::string>());
            else EXPECT_EQ(order.ResponseCode(), 404) << order.Error();
        }
        return paid;
    }

    Sandbox::Sandbox sandbox;
    TempDir dir;
    std::filesystem::path grantsFile = dir / "grants.txt";
};

TEST_F(OrdersUnderKills, EveryPaidOrderIsGrantedAndNoneTwiceOutsideTheWindow)
{
    // Kills are spread over the time three purchases take (measured, so a sanitizer build's
    // slower rounds are covered too); they land in start-ups, purchases and verifications.
    std::chrono::microseconds spread;
    {
        ChildProcess calibration = Buyer("buy", 0, 3);
        ASSERT_EQ(calibration.FirstLine(30s), "buying") << calibration.Errors();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(calibration.Wait(60s), 0) << calibration.Errors();
        spread = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, spread.count());

    std::set<std::string> inWindow; // granted while the journal still held the order open
    std::set<std::string> leftOpen; // open in the journal after some kill
    const auto start = std::chrono::steady_clock::now();
    for (int kill = 1; kill <= KILLS; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
        {
            ChildProcess buyer = Buyer("buy", kill, 0);
            ASSERT_EQ(buyer.FirstLine(30s), "buying") << buyer.Errors();
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            buyer.Signal(SIGKILL);
            buyer.Wait(10s);
            ASSERT_EQ(buyer.KilledBy(), SIGKILL) << "the buyer ended on its own: " << buyer.Errors();
        }
        const auto grants = Grants(grantsFile);
        const auto states = JournalStates(dir / "orders.json");
        for (const auto& [item, times] : grants) {
            auto state = states.find(item);
            if (state != states.end() && state->second == "open") inWindow.insert(item);
            ASSERT_TRUE(times == 1 || inWindow.contains(item)) << item << " granted " << times << " times";
        }
        for (const auto& [item, state] : states)
            if (state == "open") leftOpen.insert(item);
    }

    ChildProcess settler = Buyer("settle", KILLS + 1, 0);
    ASSERT_EQ(settler.Wait(60s), 0) << settler.Errors();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const auto paid = PaidItems();
    const auto grants = Grants(grantsFile);
    int repeated = 0;
    const auto unverifiedPaid
        = std::count_if(leftOpen.begin(), leftOpen.end(), [&](const std::string& item) { return paid.contains(item); });
    for (const std::string& item : paid) EXPECT_TRUE(grants.contains(item)) << "paid but never granted: " << item;
    for (const auto& [item, times] : grants) {
        EXPECT_TRUE(paid.contains(item)) << "granted but never paid: " << item;
        if (times > 1) {
            ++repeated;
            EXPECT_TRUE(inWindow.contains(item)) << item << " granted " << times << " times outside the window";
        }
    }
    std::cout << KILLS << " kills (spread over " << spread.count() << " us); " << sandbox.CheckoutIds().size() << " checkouts, "
              << paid.size() << " paid (" << unverifiedPaid << " of them left unverified by a kill), all granted; " << inWindow.size()
              << " kills fell between a grant and its save, " << repeated << " grants repeated; " << seconds << " s\n";
    RecordProperty("kills", KILLS);
    RecordProperty("in_window", static_cast<int>(inWindow.size()));
    EXPECT_GT(unverifiedPaid, 0) << "no kill came between a payment and its verification: nothing was tested there";
    EXPECT_GT(paid.size(), static_cast<std::size_t>(KILLS / 4)) << "too few purchases went through to test anything";
}

} // namespace
