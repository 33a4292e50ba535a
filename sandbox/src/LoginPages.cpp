/*
 * Builds the HTML answers of the hosted login: the sign-in form, and the refusal page for a
 * request that fails its checks. Form carries the request's six parameters through the browser, so
 * that LoginRoutes::Submit can rebuild and check the same LoginRequest from the posted body. Both
 * pages escape what they show and leave the frame around it to Pages::Page.
 */
#include "LoginPages.h"

#include "Pages.h"

#include <fmt/format.h>

namespace Tovra::Sandbox {

namespace {

// Escapes the value but not the name, so pass a literal as `name`.
std::string Hidden(std::string_view name, std::string_view value)
{
    return fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">\n", name, Pages::Escape(value));
}

} // namespace

Answer LoginPages::Form(int status, const LoginRequest& request, std::string_view email, std::string_view name, std::string_view error)
{
    std::string content = "<p class=\"eyebrow\">Tovra account</p>\n<h1>Sign in</h1>\n"
                          "<p class=\"lead\">Sign in to buy in the game and to use the web shop. Any e-mail address works here.</p>\n"
                          "<section class=\"sheet\">\n";
    // With no error the paragraph is left out altogether, not written empty.
    if (!error.empty()) content += fmt::format("<p class=\"error\" id=\"error\">{}</p>\n", Pages::Escape(error));
    content += "<form method=\"post\" action=\"/login\">\n";
    // Submit keeps no memory of the page it served: a field dropped here would reach
    // LoginRequest::From as "" when the form comes back.
    content += Hidden("client_id", request.clientId) + Hidden("response_type", request.responseType) + Hidden("scope", request.scope)
        + Hidden("redirect_uri", request.redirectUri) + Hidden("code_challenge", request.codeChallenge)
        + Hidden("code_challenge_method", request.codeChallengeMethod);
    // Plain text inputs: the browser's own e-mail check would hide the server's from a player.
    content += fmt::format("<label for=\"email\">E-mail</label> <input type=\"text\" id=\"email\" name=\"email\" "
                           "autocomplete=\"email\" placeholder=\"you@example.com\" value=\"{}\">\n"
                           "<label for=\"name\">Name</label> <input type=\"text\" id=\"name\" name=\"name\" "
                           "autocomplete=\"name\" placeholder=\"The name other players see\" value=\"{}\">\n",
                           Pages::Escape(email), Pages::Escape(name));
    // Both buttons share the name "action", and a browser posts just the pressed one's value.
    // Submit compares these values exactly. Enter in a text input presses the first submit button,
    // so sign-in must stay ahead of cancel.
    content += "<div class=\"actions\">\n"
               "<button type=\"submit\" id=\"sign-in\" name=\"action\" value=\"sign-in\" class=\"button primary\">Sign in</button>\n"
               "<button type=\"submit\" id=\"cancel\" name=\"action\" value=\"cancel\" class=\"button secondary\">Cancel</button>\n"
               "</div>\n</form>\n</section>\n";
    return Answer::Html(status, Pages::Page("Sign in", content));
}

Answer LoginPages::Refused(std::string_view problem)
{
    return Answer::Html(400,
                        Pages::Page("Sign-in request refused",
                                    fmt::format("<h1>Sign-in request refused</h1>\n<p class=\"error\" id=\"problem\">{}</p>\n",
                                                Pages::Escape(problem))));
}

} // namespace Tovra::Sandbox
