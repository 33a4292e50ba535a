/*
 * Holds how a task ends and who hears of it. Finish runs the callbacks, then hands back the
 * awaiting coroutine to be resumed; an error stays stored until RethrowIfFailed throws it to
 * whoever asks, and is logged on destruction if nobody did.
 */
#include <tovra/engine/detail/async/TaskState.h>

#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>

#include <string>
#include <utility>

namespace Tovra::Engine::Detail {

namespace {

void RunGuarded(std::function<void()>& callback)
{
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Error(std::string("Error in task continuation: ") + e.what());
    } catch (...) {
        Log::Error("Error in task continuation: unknown error");
    }
}

} // namespace

TaskStateBase::~TaskStateBase()
{
    if (error && !observed) Log::Error("Unobserved task error: " + DescribeError(error));
}

std::coroutine_handle<> TaskStateBase::Finish()
{
    done = true;
    // `done` is already set, so a callback that calls OnDone has its own run at once instead of
    // joining a list that is being walked.
    auto pending = std::move(callbacks);
    callbacks.clear();
    for (auto& callback : pending) RunGuarded(callback);
    auto waiter = std::exchange(continuation, {});
    return waiter ? waiter : std::noop_coroutine();
}

void TaskStateBase::OnDone(std::function<void()> callback)
{
    if (done) RunGuarded(callback);
    else callbacks.push_back(std::move(callback));
}

void TaskStateBase::SetContinuation(std::coroutine_handle<> waiter)
{
    // A second coroutine awaiting the same task is resumed from the callback list.
    if (continuation) callbacks.push_back([waiter] { waiter.resume(); });
    else continuation = waiter;
}

void TaskStateBase::RethrowIfFailed()
{
    observed = true;
    if (error) std::rethrow_exception(error);
}

} // namespace Tovra::Engine::Detail
