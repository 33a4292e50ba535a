#pragma once

#include "Answer.h"

#include <tovra/loopback/Request.h>

#include <string>

namespace Tovra::Sandbox {

class LinkCodeBook;
class SignInBook;

/// The browser side of signing in and linking, as pure request-to-answer functions: the hosted
/// login page (GET "/login"), its form (POST "/login"), and the web shop's "Link account"
/// (POST "/webshop/link").
///
/// A sign-in ends in a 303 to the registered redirect URI with "code" (or with "error" and
/// "error_description" when the player cancels), as real providers answer, framed or not. It
/// also remembers the browser's sign-in (a cookie naming it; the book keeps only its hash): a
/// later login page in that browser answers at once with a 303 and a new code, unless the
/// request says prompt=login (the form again) or prompt=none finds nobody (error
/// login_required). A web shop link ends in a 303 to "<app scheme>://tovra/login?code=<one-time
/// code>"; when its form says it is framed, the answer is instead a page that reports that URL
/// as "deeplink" (see Pages): those are the shop's own pages. Nothing is ever sent to a URI that
/// is not the registered one.
class LoginRoutes {
public:
    /// The cookie that names the browser's remembered sign-in at the hosted login.
    static constexpr const char* SESSION_COOKIE = "tovra_login_session";

    /// Routes for the one app client `appClientId` with its `redirectUri`; codes go to `signIns`
    /// and link codes to `links` (both must outlive the routes).
    LoginRoutes(std::string appClientId, std::string redirectUri, SignInBook& signIns, LinkCodeBook& links);

    /// GET /login: the sign-in form, or a 400 page naming what is wrong with the query.
    Answer Page(const Loopback::Request& request) const;
    /// POST /login: re-checks the request, then cancels or signs the player in.
    Answer Submit(const Loopback::Request& request) const;
    /// POST /webshop/link: a new link code, sent to the app.
    Answer LinkAccount(const Loopback::Request& request) const;

private:
    static Answer ToApp(const std::string& url, bool framed);
    std::string RedirectWith(const std::string& query) const;

    std::string appClientId;
    std::string redirectUri;
    std::string appScheme;
    SignInBook& signIns;
    LinkCodeBook& links;
};

} // namespace Tovra::Sandbox
