/*
 * Fires 64 checkout requests at one sandbox from as many threads and checks that none is lost and
 * no id is given twice.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;

TEST(SandboxConcurrency, SixtyFourSimultaneousCheckoutsAreAllAnsweredAndRecorded)
{
    constexpr int CLIENTS = 64;
    Sandbox sandbox;
    SandboxClient client(sandbox);
    // The first route must be one that accepts the API key and answers with a checkout id.
    const auto& route = JsonRoutes().front();

    // Sized in advance, so each thread writes its own element without a lock and nothing is
    // reallocated.
    std::vector<SandboxReply> replies(CLIENTS);
    // The count must equal the number of threads, or the waiting ones would block forever.
    std::latch ready(CLIENTS);
    std::vector<std::thread> threads;
    for (int i = 0; i < CLIENTS; ++i)
        threads.emplace_back([&, i] {
            ready.arrive_and_wait(); // all connect in the same instant
            replies[i] = client.Post(route.path, route.body, client.ApiKey());
        });
    // Joining makes the threads' writes visible here, so replies may be read only after this.
    for (auto& thread : threads) thread.join();

    std::set<std::string> ids;
    for (const auto& reply : replies) {
        EXPECT_EQ(reply.status, 200) << httplib::to_string(reply.error);
        ids.insert(reply.Json().value("id", ""));
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(CLIENTS)) << "every checkout got its own id";
    EXPECT_EQ(sandbox.Calls().size(), static_cast<std::size_t>(CLIENTS));
    auto created = sandbox.CheckoutIds();
    // Compared as sets, because the order in which the threads were served is not fixed.
    EXPECT_EQ(std::set<std::string>(created.begin(), created.end()), ids);
}
