#pragma once

#include "support/EngineFixture.h"

#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/ErrorText.h>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace Tovra::Testing {

/// An engine fixture that runs SDK tasks to their end on real sockets: each helper pumps frames
/// until the task completes (10 s of real time at most, so a hung call fails the test instead of
/// hanging it) and checks that it completed exactly once. Whatever serves the backend belongs in
/// a base class before this one, so it outlives the engine's client.
class SdkTaskFixture : public EngineFixture {
protected:
    /// Pumps frames until the task completes, then a few more, and checks that it completed
    /// exactly once. False when it did not complete.
    template <class T> bool Complete(const Engine::Task<T>& task)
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
    template <class T> T Value(const Engine::Task<T>& task)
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
    template <class E, class T> std::optional<E> Failure(const Engine::Task<T>& task)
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
};

} // namespace Tovra::Testing
