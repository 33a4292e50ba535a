#include "LoginRoutes.h"

#include "Codec.h"
#include "FormFields.h"
#include "LinkCodeBook.h"
#include "LoginPages.h"
#include "LoginRequest.h"
#include "Pages.h"
#include "SignInBook.h"
#include "UnixTime.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace Tovra::Sandbox {

namespace {

constexpr std::size_t MAX_EMAIL = 254;
constexpr std::size_t MAX_NAME = 200;
constexpr const char* CANCELLED = "The user cancelled the sign-in";

std::string Trimmed(const std::string& text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Enough of an address to sign in with: one "@" between a local part and a dotted domain, and
// none of the characters that need quoting or could break a header or a page.
bool PlausibleEmail(const std::string& email)
{
    auto at = email.find('@');
    if (email.size() > MAX_EMAIL || at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    std::string domain = email.substr(at + 1);
    auto dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.' || domain.find("..") != std::string::npos) return false;
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f || std::string_view("<>()[]\\,;:\"").find(static_cast<char>(c)) != std::string_view::npos) return false;
    return true;
}

// The value of cookie `name` in a Cookie header, or "".
std::string CookieValue(const std::string& header, std::string_view name)
{
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = std::min(header.find(';', start), header.size());
        std::string pair = Trimmed(header.substr(start, end - start));
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

} // namespace

LoginRoutes::LoginRoutes(std::string appClientId, std::string redirectUri, SignInBook& signIns, LinkCodeBook& links)
    : appClientId(std::move(appClientId))
    , redirectUri(std::move(redirectUri))
    , appScheme(this->redirectUri.substr(0, this->redirectUri.find(':')))
    , signIns(signIns)
    , links(links)
{}

Answer LoginRoutes::Page(const Loopback::Request& request) const
{
    // From the raw target, read as a form: a form encoder (the app's "scope=email+openid+phone"
    // included) means a space by a "+".
    auto query = request.target.find('?');
    auto fields = FormFields::Parse(query == std::string::npos ? std::string() : request.target.substr(query + 1));
    auto login = LoginRequest::From(fields);
    if (auto problem = login.Problem(fields, appClientId, redirectUri); !problem.empty()) return LoginPages::Refused(problem);
    std::string prompt = fields.Value("prompt");
    if (prompt != "login") {
        if (auto remembered = signIns.BrowserSession(CookieValue(request.get_header_value("Cookie"), SESSION_COOKIE))) {
            std::string code
                = signIns.IssueCode(AuthorizationGrant{login.clientId, login.redirectUri, login.codeChallenge, std::move(*remembered)});
            return Answer::Redirect(RedirectWith("code=" + code));
        }
        if (prompt == "none") return Answer::Redirect(RedirectWith("error=login_required&error_description=Nobody+is+signed+in"));
    }
    return LoginPages::Form(200, login, "", "", "");
}

Answer LoginRoutes::Submit(const Loopback::Request& request) const
{
    if (!FormFields::IsForm(request)) return LoginPages::Refused("The form must be sent as application/x-www-form-urlencoded.");
    auto fields = FormFields::Parse(request.body);
    auto login = LoginRequest::From(fields);
    if (auto problem = login.Problem(fields, appClientId, redirectUri); !problem.empty()) return LoginPages::Refused(problem);

    std::string action = fields.Value("action");
    if (action == "cancel") {
        // As OAuth providers build it: the query is a form, a space goes as "+".
        std::string description = Codec::QueryEscape(CANCELLED);
        for (std::size_t at = description.find("%20"); at != std::string::npos; at = description.find("%20", at))
            description.replace(at, 3, "+");
        return Answer::Redirect(RedirectWith("error=access_denied&error_description=" + description));
    }
    if (action != "sign-in") return LoginPages::Refused("The action must be sign-in or cancel.");

    std::string email = Trimmed(fields.Value("email"));
    std::string name = Trimmed(fields.Value("name"));
    if (!PlausibleEmail(email)) return LoginPages::Form(400, login, email, name, "Enter a valid e-mail address.");
    if (name.size() > MAX_NAME) return LoginPages::Form(400, login, email, name, "The name can be at most 200 characters long.");
    // A player who gives no name is known by the local part of the address, as a profile must show something.
    if (name.empty()) name = email.substr(0, email.find('@'));

    SignInSession session{SignInBook::SubjectFor(email), email, name, login.scope, NowSeconds()};
    std::string browser = signIns.RememberBrowser(session);
    std::string code
        = signIns.IssueCode(AuthorizationGrant{login.clientId, login.redirectUri, login.codeChallenge, std::move(session)});
    Answer answer = Answer::Redirect(RedirectWith("code=" + code));
    // The provider's own session: the next login in this browser signs in without the form,
    // unless the app asks for the credentials again (prompt=login).
    answer.headers.emplace_back("Set-Cookie", std::string(SESSION_COOKIE) + "=" + browser + "; Path=/; HttpOnly; SameSite=Lax");
    return answer;
}

Answer LoginRoutes::LinkAccount(const Loopback::Request& request) const
{
    bool framed = FormFields::IsForm(request) && FormFields::Parse(request.body).Value("framed") == "1";
    return ToApp(appScheme + "://tovra/login?code=" + links.Issue(), framed);
}

Answer LoginRoutes::ToApp(const std::string& url, bool framed) { return framed ? Pages::AppLink(url) : Answer::Redirect(url); }

std::string LoginRoutes::RedirectWith(const std::string& query) const
{
    return redirectUri + (redirectUri.find('?') == std::string::npos ? "?" : "&") + query;
}

} // namespace Tovra::Sandbox
