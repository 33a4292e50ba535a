#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/Event.h>
#include <tovra/engine/scene/Component.h>

#include <string>

namespace Tovra::Host {

/// Walks through what the engine offers today, on the console: a routine stepping on the
/// real clock, an HTTP request awaited by a task and mapped from JSON, a deep link, and
/// self-destruction. Sets `finished` when done.
class DemoDirector : public Engine::Component {
public:
    std::string statusUrl;
    bool finished = false;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine Walkthrough();
    Engine::Task<std::string> FetchStatus();
    Engine::EventToken deepLinkToken = 0;
};

} // namespace Tovra::Host
