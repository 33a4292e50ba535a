#include <tovra/core/TovraConstants.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/net/Url.h>

namespace Tovra::Core {

namespace {

// Every call appends its path to the root, so a root must be a bare http(s) origin with an
// optional path: a query or fragment would swallow the path (the call lands on another
// endpoint and may even "succeed"), and user information would make libcurl send an
// Authorization header on calls that must carry none. The value is never echoed: a root with
// user information holds a password.
//
// The verdict depends on the text alone, so the last root that passed is remembered (per thread,
// as engines are) and the same text is not parsed again on every call.
struct PassedRoot {
    std::string raw;
    std::string checked;
};

std::string CheckedRoot(const char* setting, PassedRoot& passed)
{
    std::string root = Engine::Engine::Require().GetSettings().Require(setting);
    if (!root.empty() && root == passed.raw) {
        // Callers append an endpoint's path: room for one, so that costs no second allocation.
        std::string copy;
        copy.reserve(passed.checked.size() + 96);
        copy = passed.checked;
        return copy;
    }
    std::string raw = root;
    auto refuse = [setting](const std::string& why) -> void {
        throw Engine::SettingsError(std::string("Setting '") + setting + "' is not a usable API root: " + why);
    };
    Engine::UrlParts parts;
    try {
        parts = Engine::Url::Parse(root);
    } catch (const Engine::UrlError&) {
        refuse("it is not an absolute http or https URL");
    }
    if (parts.scheme != "http" && parts.scheme != "https") refuse("it is not an http or https URL");
    if (parts.host.empty()) refuse("it has no host");
    if (parts.hasUserInfo) refuse("it carries user information (user or password before the host)");
    if (root.find('?') != std::string::npos) refuse("it has a query ('?')");
    if (root.find('#') != std::string::npos) refuse("it has a fragment ('#')");
    if (root.ends_with('/')) root.pop_back(); // paths start with "/": "…/" + "/sdk/…" would double it
    passed = {std::move(raw), root};
    return root;
}

} // namespace

std::string TovraConstants::RootUrl()
{
    thread_local PassedRoot passed;
    return CheckedRoot("api.root_url", passed);
}

std::string TovraConstants::RootUrlTest()
{
    thread_local PassedRoot passed;
    return CheckedRoot("api.root_url_test", passed);
}

} // namespace Tovra::Core
