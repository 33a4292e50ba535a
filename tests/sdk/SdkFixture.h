#pragma once

#include "SdkTaskFixture.h"
#include "support/LoopbackServer.h"

#include <tovra/engine/async/Task.h>
#include <tovra/engine/core/Settings.h>

#include <mutex>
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
class SdkFixture : public SdkBackendServer, public SdkTaskFixture {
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

private:
    std::mutex mutex;
    int status = 200;
    std::string body = OK_BODY;
};

/// A task that completes when `task` does, with its error; for tables of calls of many types.
template <class T> Engine::Task<> Discard(Engine::Task<T> task) { co_await task; }

} // namespace Tovra::Testing
