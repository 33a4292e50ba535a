/*
 * Sends each test request over its own httplib connection and copies the answer into a
 * SandboxReply. The sending methods get a configured client from Connect and pass the result
 * through Reply, while the header and form helpers build what callers hand in. The sandbox is held
 * by reference and must outlive the client.
 */
#include "sandbox/SandboxClient.h"

namespace Tovra::Testing {

namespace {

SandboxReply Reply(const httplib::Result& result)
{
    SandboxReply reply;
    reply.error = result.error();
    // False when no answer arrived; there is no response to read then, and the status stays 0.
    if (result) {
        reply.status = result->status;
        reply.body = result->body;
        reply.contentType = result->get_header_value("Content-Type");
        reply.location = result->get_header_value("Location");
    }
    return reply;
}

httplib::Client Connect(const Sandbox::Sandbox& sandbox)
{
    httplib::Client client("127.0.0.1", sandbox.Port());
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    client.set_keep_alive(false);
    // Paths arrive escaped already, as a browser or libcurl sends them; httplib would escape
    // them again, a "+" in a query included.
    client.set_url_encode(false);
    return client;
}

} // namespace

// The last argument turns parse exceptions off, so bad input gives a discarded value; calling
// value() on that still throws.
nlohmann::ordered_json SandboxReply::Json() const { return nlohmann::ordered_json::parse(body, nullptr, false); }

SandboxClient::SandboxClient(const Sandbox::Sandbox& sandbox)
    : sandbox(sandbox)
{}

SandboxReply SandboxClient::Post(const std::string& path, const std::string& body, const httplib::Headers& headers) const
{
    auto client = Connect(sandbox);
    // A copy, so the secret joins this one call and never the caller's headers.
    auto sent = headers;
    // The admin endpoint asks for the run's secret; nothing else gets to see it.
    if (path.rfind("/__admin/", 0) == 0) sent.emplace("X-Tovra-Admin-Secret", sandbox.AdminSecret());
    return Reply(client.Post(path, sent, body, "application/json"));
}

SandboxReply SandboxClient::Get(const std::string& pathAndQuery) const
{
    auto client = Connect(sandbox);
    return Reply(client.Get(pathAndQuery));
}

SandboxReply SandboxClient::PostForm(const std::string& path, const std::string& body) const
{
    auto client = Connect(sandbox);
    return Reply(client.Post(path, body, "application/x-www-form-urlencoded"));
}

std::string SandboxClient::FormBody(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    // The separator goes in front of each field but the first: a = "1 2" and b = "&" give
    // a=1%202&b=%26.
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + httplib::detail::encode_query_param(name) + "=" + httplib::detail::encode_query_param(value);
    return body;
}

httplib::Headers SandboxClient::ApiKey() const { return {{"X-Tovra-Api-Key", sandbox.ApiKey()}}; }

httplib::Headers SandboxClient::Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

} // namespace Tovra::Testing
