#include "platform/DeepLinkHandOver.h"

#include "preview/PreviewServer.h"
#include <tovra/engine/json/Json.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace Tovra::Host {

namespace {

void Limit(httplib::Client& client, std::chrono::milliseconds timeout)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
    client.set_connection_timeout(seconds.count(), micros.count());
    client.set_read_timeout(seconds.count(), micros.count());
    client.set_write_timeout(seconds.count(), micros.count());
}

} // namespace

bool DeepLinkHandOver::Answers(const InstanceFile::Contents& instance, std::chrono::milliseconds timeout)
{
    httplib::Client client("127.0.0.1", instance.port);
    Limit(client, timeout);
    auto answer = client.Get("/instance", httplib::Headers{{PreviewServer::TOKEN_HEADER, instance.token}});
    return answer && answer->status == 204;
}

DeepLinkHandOver::Result DeepLinkHandOver::Send(const std::filesystem::path& folder, const std::string& url,
                                                std::chrono::milliseconds timeout)
{
    auto instance = InstanceFile::Read(InstanceFile::In(folder));
    if (!instance) return {};
    httplib::Client client("127.0.0.1", instance->port);
    Limit(client, timeout);
    httplib::Headers headers{{PreviewServer::TOKEN_HEADER, instance->token}};
    auto body = nlohmann::json{{"type", "deeplink"}, {"url", url}}.dump();
    auto answer = client.Post("/input", headers, body, "application/json");
    if (!answer) return {};
    if (answer->status == 204) return {Outcome::Delivered, ""};
    // Any other answer but a refusal of the link itself means the port is no longer ours (a
    // stale file whose port someone else took, or an instance with another token): start anew.
    if (answer->status != 400) return {};
    // The server's own error text names the problem (never the URL); pass it on.
    std::string reason = "status " + std::to_string(answer->status);
    auto json = Engine::Json::ParseOrDiscarded<nlohmann::json>(answer->body);
    if (json.is_object() && json.contains("error") && json["error"].is_string()) reason += ": " + json["error"].get<std::string>();
    return {Outcome::Refused, reason};
}

} // namespace Tovra::Host
