#pragma once

#include "Answer.h"

#include <httplib.h>

#include <string>

namespace Tovra::Sandbox {

class CheckoutBook;
class FaultTable;
class FlagBoard;

/// The admin endpoint ("/__admin/..."), through which tests steer the sandbox, as pure
/// request-to-answer functions (the Backend lets loopback clients in, and neither faults nor
/// records them). Every refusal is a JSON error: 400 bad_request for a body it cannot read, 404
/// not_found for an unknown checkout or route.
class AdminRoutes {
public:
    /// Routes that steer `faults`, `flags` and `checkouts` (which must outlive them).
    AdminRoutes(FaultTable& faults, FlagBoard& flags, CheckoutBook& checkouts);

    /// Sets the fault a FaultRequest body describes on its path.
    Answer SetFault(const httplib::Request& request) const;
    /// Clears every fault.
    Answer ClearFaults() const;
    /// Sets the flag of a {"name": string, "enabled": bool} body.
    Answer SetFlag(const httplib::Request& request) const;
    /// Marks checkout `id` paid.
    Answer MarkPaid(const std::string& id) const;
    /// The answer for an admin path no route takes.
    static Answer NotFound();

private:
    FaultTable& faults;
    FlagBoard& flags;
    CheckoutBook& checkouts;
};

} // namespace Tovra::Sandbox
