#pragma once

#include "Answer.h"
#include "LoginRequest.h"

#include <string_view>

namespace Tovra::Sandbox {

/// The hosted login's pages: the sign-in form and the page for a request it refuses. Like every
/// page of the sandbox they escape each value from a request and load /card.js.
///
/// The form posts back to /login with the request's parameters as hidden fields, the hidden
/// "framed" field the script sets, the inputs "email" and "name", and two submit buttons named
/// "action": "sign-in" (id "sign-in") and "cancel" (id "cancel").
class LoginPages {
public:
    /// The sign-in form for `request`, prefilled with `email` and `name`, showing `error` when
    /// not empty; answered with `status`.
    static Answer Form(int status, const LoginRequest& request, std::string_view email, std::string_view name, std::string_view error);
    /// A 400 page that names `problem` and offers nothing to follow.
    static Answer Refused(std::string_view problem);
};

} // namespace Tovra::Sandbox
