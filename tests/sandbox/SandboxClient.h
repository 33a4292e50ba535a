#pragma once

#include <tovra/sandbox/Sandbox.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Tovra::Testing {

/// What the sandbox answered one test request.
struct SandboxReply {
    httplib::Error error = httplib::Error::Unknown; ///< Success when an answer arrived
    int status = 0;
    std::string body;
    std::string contentType;
    std::string location; ///< the Location header, "" when absent

    /// The body as JSON; a discarded value when it is not JSON.
    nlohmann::ordered_json Json() const;
};

/// A plain HTTP client for a sandbox: each call on a fresh connection, bounded by 10 s timeouts,
/// so a fault on one call cannot leak into the next. Paths and queries go out exactly as given,
/// so they must be escaped already.
class SandboxClient {
public:
    explicit SandboxClient(const Sandbox::Sandbox& sandbox);

    /// POSTs `body` as application/json; to an admin path ("/__admin/...") with the sandbox's admin secret.
    SandboxReply Post(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) const;
    SandboxReply Get(const std::string& pathAndQuery) const;
    /// POSTs `body` as application/x-www-form-urlencoded, exactly as given (field order kept).
    SandboxReply PostForm(const std::string& path, const std::string& body) const;

    /// `fields` as a form body in their order, each name and value percent-escaped.
    static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);

    /// The header that carries the sandbox's API key.
    httplib::Headers ApiKey() const;
    /// An Authorization header carrying `token`.
    static httplib::Headers Bearer(const std::string& token);

private:
    const Sandbox::Sandbox& sandbox;
};

} // namespace Tovra::Testing
