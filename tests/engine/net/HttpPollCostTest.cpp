#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

using namespace Tovra::Engine;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using namespace std::chrono_literals;

// Counts plain operator new calls made by this thread while counting is on. Every form of new
// and delete below goes to malloc/free, so the pairs stay consistent (also under ASan).
namespace {
thread_local bool counting = false;
thread_local long allocations = 0;

void* Allocate(std::size_t size)
{
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Allocations made by this thread while running work.
template <typename Work> long AllocationsDuring(Work work)
{
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(HttpPollCost, PollAllocatesNothingWhenIdleOrWhileTransfersWait)
{
    LoopbackServer server;
    server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        server.HoldUntilReleased();
        res.set_content("late", "text/plain");
    });
    HttpClient client;
    ASSERT_GT(AllocationsDuring([&] { HttpRequest probe(client, HttpMethod::Get, server.Url("/fast")); }), 0)
        << "the counter must see the engine's allocations";
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int i = 0; i < 1000; ++i) client.Poll();
              }),
              0)
        << "a fresh client";

    HttpRequest done(client, HttpMethod::Get, server.Url("/fast"));
    done.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return done.IsDone(); }, 10s));
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int i = 0; i < 1000; ++i) client.Poll();
              }),
              0)
        << "after a request";

    std::vector<std::unique_ptr<HttpRequest>> parked;
    for (int i = 0; i < 4; ++i) {
        parked.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, server.Url("/hold")));
        parked.back()->Send();
    }
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == 4; }, 10s));
    client.Poll();
    EXPECT_EQ(AllocationsDuring([&] {
                  for (int i = 0; i < 1000; ++i) client.Poll();
              }),
              0)
        << "transfers waiting";
}
