#pragma once

#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include "platform/PayCardPlugin.h"

#include <tovra/popup/TovraPayCard.h>

#include <mutex>
#include <string>

namespace Tovra::Testing {

// First base, so the server outlives the engine: the engine's client closes its keep-alive
// connections before the server stops, and teardown does not wait them out.
struct FlagsmithServer {
    LoopbackServer server;
};

/// An engine whose "flagsmith.host" points at a loopback Flagsmith that answers the identities
/// endpoint with one configurable status and body ({"flags":[]} until told otherwise), or holds
/// its answer; and the host's plugin stand-in, registered unless a test unregisters it.
class PayCardFixture : public FlagsmithServer, public EngineFixture {
protected:
    static constexpr const char* API_KEY = "ser1a2B3c4D5e6F7g8H9i0";

    PayCardFixture();

    /// Sets what Flagsmith answers from now on.
    void Answer(int status, std::string body);
    /// Makes Flagsmith hold its answers until server.ReleaseHeld().
    void HoldAnswers();

    /// The card, its fetch ended (fails the test when it does not end in time).
    TovraPopup::TovraPayCard& ReadyCard();

    Host::PayCardPlugin plugin{engine()};

private:
    std::mutex mutex;
    int status = 200;
    std::string body = R"({"flags":[]})";
    bool hold = false;
};

} // namespace Tovra::Testing
