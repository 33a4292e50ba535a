#pragma once

#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Settings.h>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Tovra::Testing {

// First base, so the server outlives the engine: the engine's client closes its keep-alive
// connections before the server stops, and teardown does not wait them out.
struct SdkBackendServer {
    LoopbackServer server;
};

/// An engine whose API roots point at a loopback backend that answers every GET and POST with
/// one configurable status and body (200 with a body every call can map, until told otherwise).
/// Device facts are detected up front, so a LogCapture a test makes sees only the SDK's lines.
class SdkFixture : public SdkBackendServer, public EngineFixture {
protected:
    static constexpr const char* AVATAR_URL = "https://cdn.example/avatar.png";
    static constexpr const char* OK_BODY = R"({"url":"https://pay.example/c/1","id":"chk_1","codeChallenge":"cc-1"})";

    SdkFixture();

    /// The settings the fixture starts the engine with; tests change them and Restart.
    Engine::Settings BackendSettings() const;
    /// The test root ("<server>/test") and the production root ("<server>/live").
    std::string TestRoot() const { return server.Url("/test"); }
    std::string LiveRoot() const { return server.Url("/live"); }

    /// Sets what the backend answers from now on.
    void Answer(int status, std::string body);

    /// Pumps frames until the task completes (10 s of real time at most), then a few more, and
    /// checks that it completed exactly once. False when it did not complete.
    template <class T>
    bool Complete(const Engine::Task<T>& task)
    {
        auto completions = std::make_shared<int>(0);
        task.Then([completions](const auto&) { ++*completions; });
        if (!PumpFramesUntil([&] { return task.IsDone(); })) {
            ADD_FAILURE() << "the task did not complete";
            return false;
        }
        Step(3);
        EXPECT_EQ(*completions, 1) << "the task completed more than once";
        return true;
    }

    /// The task's value once complete; a test failure (and a default value) when it failed.
    template <class T>
    T Value(const Engine::Task<T>& task)
    {
        if (!Complete(task)) return T{};
        if (task.HasError()) {
            ADD_FAILURE() << "the task failed: " << Engine::DescribeError(task.Error());
            return T{};
        }
        return task.Get();
    }

    /// The task's error as E once complete; a test failure (and nothing) when it succeeded or
    /// failed with another type.
    template <class E, class T>
    std::optional<E> Failure(const Engine::Task<T>& task)
    {
        if (!Complete(task)) return std::nullopt;
        std::exception_ptr error = task.Error();
        if (!error) {
            ADD_FAILURE() << "the task succeeded";
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            ADD_FAILURE() << "the task failed with another error: " << Engine::DescribeError(error);
        }
        return std::nullopt;
    }

private:
    std::mutex mutex;
    int status = 200;
    std::string body = OK_BODY;
};

/// A task that completes when `task` does, with its error; for tables of calls of many types.
template <class T>
Engine::Task<> Discard(Engine::Task<T> task)
{
    co_await task;
}

} // namespace Tovra::Testing
