#include "platform/DeepLinkHandOver.h"

#include "platform/InstanceProof.h"
#include "preview/PreviewServer.h"

#include <tovra/engine/json/Json.h>

#include <httplib.h>
#include <tovra/thirdparty/NlohmannJson.h>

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

// Whether the server `client` talks to proves that it holds `token`.
bool Proves(httplib::Client& client, const std::string& token)
{
    auto challenge = InstanceProof::NewChallenge();
    auto answer = client.Get("/instance?challenge=" + challenge);
    if (!answer || answer->status != 200) return false;
    auto json = Engine::Json::ParseOrDiscarded<nlohmann::json>(answer->body);
    auto proof = json.is_object() ? json.find("proof") : json.end();
    return proof != json.end() && proof->is_string() && InstanceProof::Holds(token, challenge, proof->get<std::string>());
}

} // namespace

bool DeepLinkHandOver::Answers(const InstanceFile::Contents& instance, std::chrono::milliseconds timeout)
{
    httplib::Client client("127.0.0.1", instance.port);
    Limit(client, timeout);
    return Proves(client, instance.token);
}

DeepLinkHandOver::Result DeepLinkHandOver::Send(const std::filesystem::path& folder, const std::string& url,
                                                std::chrono::milliseconds timeout)
{
    auto instance = InstanceFile::Read(InstanceFile::In(folder));
    if (!instance) return {};
    httplib::Client client("127.0.0.1", instance->port);
    Limit(client, timeout);
    // The link follows on the connection that carried the proof.
    client.set_keep_alive(true);
    if (!Proves(client, instance->token)) return {};
    httplib::Headers headers{{PreviewServer::TOKEN_HEADER, instance->token}};
    auto body = nlohmann::json{{"type", "deeplink"}, {"url", url}}.dump();
    auto answer = client.Post("/input", headers, body, "application/json");
    if (!answer) return {};
    if (answer->status == 204) return {Outcome::Delivered, ""};
    // The instance proved itself, so any other answer is its refusal (a bad link, or an app that
    // cannot take input now), and a second app must not start beside it. Its own error text
    // names the problem (never the URL); pass it on.
    std::string reason = "status " + std::to_string(answer->status);
    auto json = Engine::Json::ParseOrDiscarded<nlohmann::json>(answer->body);
    if (json.is_object() && json.contains("error") && json["error"].is_string()) reason += ": " + json["error"].get<std::string>();
    return {Outcome::Refused, reason};
}

} // namespace Tovra::Host
