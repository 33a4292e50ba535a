#pragma once

#include "Answer.h"

#include <tovra/loopback/Request.h>

#include <optional>
#include <string>
#include <vector>

namespace Tovra::Sandbox {

class CheckoutBook;
class FaultTable;
class FlagBoard;

/// The admin endpoint ("/__admin/..."), through which tests steer the sandbox, as pure
/// request-to-answer functions (the Backend lets loopback clients in, asks Refusal, and neither
/// faults nor records them). Every refusal is a JSON error: 400 bad_request for a body it cannot
/// read, 404 not_found for an unknown checkout or route.
///
/// A browser on this machine is a loopback client too, and any page it shows could post here.
/// So a request must carry the per-run secret in SECRET_HEADER, name one of our own addresses as
/// its Host (a page whose name resolves to 127.0.0.1 names its own), come from no other origin
/// by its Sec-Fetch-Site and Origin headers, and declare its body application/json: a page of
/// another origin cannot send that type without a preflight nobody here grants.
class AdminRoutes {
public:
    /// The header that carries the admin secret.
    static constexpr const char* SECRET_HEADER = "X-Tovra-Admin-Secret";

    /// Routes that steer `faults`, `flags` and `checkouts` (which must outlive them), for
    /// requests carrying `secret` and addressed to one of `ownHosts` ("127.0.0.1:PORT" and the like).
    AdminRoutes(FaultTable& faults, FlagBoard& flags, CheckoutBook& checkouts, std::string secret, std::vector<std::string> ownHosts);

    /// Why `request` must not reach an admin route (403 forbidden, or 415 for a body that is not
    /// declared JSON), or nothing when it may.
    std::optional<Answer> Refusal(const Loopback::Request& request) const;

    /// Sets the fault a FaultRequest body describes on its path.
    Answer SetFault(const Loopback::Request& request) const;
    /// Clears every fault.
    Answer ClearFaults() const;
    /// Sets the flag of a {"name": string, "enabled": bool} body.
    Answer SetFlag(const Loopback::Request& request) const;
    /// Marks checkout `id` paid.
    Answer MarkPaid(const std::string& id) const;
    /// The answer for an admin path no route takes.
    static Answer NotFound();

private:
    FaultTable& faults;
    FlagBoard& flags;
    CheckoutBook& checkouts;
    std::string secret;
    std::vector<std::string> ownHosts;
};

} // namespace Tovra::Sandbox
