#include "Backend.h"

#include "AdminRoutes.h"
#include "ApiRoutes.h"
#include "Codec.h"
#include "FlagsmithRoute.h"
#include "LoginRoutes.h"
#include "Pages.h"
#include "SandboxState.h"
#include "TokenRoute.h"
#include "TokenSigner.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace Tovra::Sandbox {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t MAX_REQUEST_BYTES = 1024 * 1024;

// A head fits in 32 KiB, and any client that means to send one sends it within milliseconds;
// 3 s leaves room for a loaded machine, and a body has 5 s after its head. 512 connections
// waiting for their heads stay inside the usual limit of 1024 descriptors with the handlers'
// own beside them.
Loopback::HttpServer::Options ServerOptions(std::size_t handlerThreads)
{
    Loopback::HttpServer::Options options;
    options.handlerThreads = std::max<std::size_t>(handlerThreads, 1);
    options.bodyLimit = MAX_REQUEST_BYTES;
    options.headTime = 3s;
    options.bodyTime = 5s;
    options.maxWaiting = 512;
    options.maxConnections = 1000;
    options.maxRequestsPerConnection = 100;
    options.refuse = [](Loopback::Response& res, int status, const std::string& message) {
        auto code = status == 413 ? "payload_too_large" : status == 415 ? "unsupported_media_type" : status == 503 ? "unavailable" : status >= 500 ? "internal_error" : "bad_request";
        auto answer = Answer::Error(status, code, message);
        res.set_content(answer.body, answer.contentType);
    };
    return options;
}

std::string UrlHost(const std::string& host)
{
    // A wildcard bind is reached through loopback; an IPv6 literal needs brackets in a URL.
    if (host == "0.0.0.0" || host.empty()) return "127.0.0.1";
    if (host == "::") return "[::1]";
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

// The redirect URI goes out in Location headers and pages: it must name a scheme and hold no
// byte that could end a header line.
bool UsableRedirectUri(const std::string& uri)
{
    auto separator = uri.find("://");
    if (separator == std::string::npos || separator == 0) return false;
    for (unsigned char c : uri)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

} // namespace

Backend::Backend(SandboxConfig settings)
    : config(std::move(settings))
    , server(ServerOptions(config.handlerThreads))
{
    if (sodium_init() < 0) throw std::runtime_error("tovra-sandbox: libsodium could not start");
    // 48 random bytes are exactly 64 characters of URL-safe base64: letters, digits, '-' and '_'.
    if (config.apiKey.empty()) config.apiKey = Codec::RandomBase64Url(48);
    if (!config.stateDirectory.empty()) {
        // A sign-in outlives a restart: the tokens stay signed by the same key, the refresh
        // tokens stay known.
        state = std::make_unique<SandboxState>(config.stateDirectory);
        if (config.tokenSecret.empty()) config.tokenSecret = state->SigningKey();
        signIns.KeepIn(*state);
    }
    if (config.tokenSecret.empty()) config.tokenSecret = Codec::RandomBase64Url(32);
    // Flagsmith's client-side environment keys are 22 letters and digits.
    if (config.flagsmithKey.empty()) config.flagsmithKey = Codec::RandomAlphanumeric(22);
    // The hosted login's app client ids are 26 lower-case letters and digits.
    if (config.appClientId.empty()) config.appClientId = Codec::RandomFrom("abcdefghijklmnopqrstuvwxyz0123456789", 26);
    if (config.adminSecret.empty()) config.adminSecret = Codec::RandomBase64Url(32);
    if (!UsableRedirectUri(config.redirectUri))
        throw std::runtime_error("tovra-sandbox: sandbox.redirect_uri must be an absolute URI such as tovrademo://callback");

    try {
        port = server.Bind(config.host, config.port);
    } catch (const std::system_error& e) {
        throw std::runtime_error("tovra-sandbox: cannot listen on " + config.host + ":" + std::to_string(config.port) + ": " + e.code().message());
    }
    baseUrl = "http://" + UrlHost(config.host) + ":" + std::to_string(port);

    tokens = std::make_unique<TokenSigner>(config.tokenSecret, config.issuer.empty() ? baseUrl : config.issuer);
    api = std::make_unique<ApiRoutes>(config.apiKey, *tokens, checkouts, links, baseUrl, config.currency);
    login = std::make_unique<LoginRoutes>(config.appClientId, config.redirectUri, signIns, links);
    token = std::make_unique<TokenRoute>(config.appClientId, *tokens, signIns);
    flagsmith = std::make_unique<FlagsmithRoute>(config.flagsmithKey, flags);
    pages = std::make_unique<Pages>(checkouts, config.currency);
    const std::string portSuffix = ":" + std::to_string(port);
    admin = std::make_unique<AdminRoutes>(
        faults, flags, checkouts, config.adminSecret,
        std::vector<std::string>{UrlHost(config.host) + portSuffix, "127.0.0.1" + portSuffix, "localhost" + portSuffix});
    AddRoutes();
    server.Start();
}

Backend::~Backend()
{
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    stopSignal.notify_all();
    server.Stop();
}

void Backend::AddRoutes()
{
    for (const auto& path : api->Paths())
        server.Post(path, [this, path](const Loopback::Request& req, Loopback::Response& res) {
            ServeApi(
                req, res, [&] { return api->Serve(path, req); }, true, [&] { return api->KeyRefusal(path, req); });
        });
    server.Post(std::string(ApiRoutes::ORDER_PREFIX) + "([^/]+)", [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeApi(
            req, res, [&] { return api->Order(req, req.matches[1]); }, true, [&] { return api->KeyRefusal(req.path, req); });
    });
    server.Post(TokenRoute::PATH,
                [this](const Loopback::Request& req, Loopback::Response& res) { ServeApi(req, res, [&] { return token->Serve(req); }); });
    server.Get("/login", [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeApi(
            req, res, [&] { return login->Page(req); }, false);
    });
    server.Post("/login", [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeApi(
            req, res, [&] { return login->Submit(req); }, false);
    });
    server.Post("/webshop/link",
                [this](const Loopback::Request& req, Loopback::Response& res) { Send(res, login->LinkAccount(req), false); });
    server.Post(FlagsmithRoute::PATH, [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeApi(
            req, res, [&] { return flagsmith->Serve(req); }, true, [&] { return flagsmith->KeyRefusal(req); });
    });

    server.Get("/checkout/([^/]+)",
               [this](const Loopback::Request& req, Loopback::Response& res) { Send(res, pages->Checkout(req.matches[1]), false); });
    server.Post("/checkout/([^/]+)/pay",
                [this](const Loopback::Request& req, Loopback::Response& res) { Send(res, pages->Pay(req.matches[1]), false); });
    server.Post("/checkout/([^/]+)/decline",
                [this](const Loopback::Request& req, Loopback::Response& res) { Send(res, pages->Decline(req.matches[1]), false); });
    server.Get("/pay/channel-selection",
               [](const Loopback::Request&, Loopback::Response& res) { Send(res, Pages::ChannelSelection(), false); });
    server.Get("/help/video", [](const Loopback::Request&, Loopback::Response& res) { Send(res, Pages::HelpVideo(), false); });
    server.Get("/card.js", [](const Loopback::Request&, Loopback::Response& res) { Send(res, Pages::CardScript(), false); });
    server.Get("/loyalty",
               [](const Loopback::Request& req, Loopback::Response& res) { Send(res, Pages::Echo("Loyalty", req, {"user"}), false); });
    server.Get("/cart", [](const Loopback::Request& req, Loopback::Response& res) {
        Send(res, Pages::Echo("Cart", req, {"item", "user"}), false);
    });
    server.Get("/webshop", [](const Loopback::Request& req, Loopback::Response& res) { Send(res, Pages::Webshop(req), false); });

    server.Post("/__admin/fault", [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeAdmin(req, res, [&] { return admin->SetFault(req); });
    });
    server.Post("/__admin/clear-faults", [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeAdmin(req, res, [&] { return admin->ClearFaults(); });
    });
    server.Post("/__admin/flag",
                [this](const Loopback::Request& req, Loopback::Response& res) { ServeAdmin(req, res, [&] { return admin->SetFlag(req); }); });
    server.Post("/__admin/paid/([^/]+)", [this](const Loopback::Request& req, Loopback::Response& res) {
        ServeAdmin(req, res, [&] { return admin->MarkPaid(req.matches[1]); });
    });

    // Last, as patterns are tried in the order they were added. An unknown API path is
    // recorded: a client that calls a misspelt route should find it in the calls, not only as a 404.
    server.Post(".*", [this](const Loopback::Request& req, Loopback::Response& res) {
        if (req.path.rfind("/sdk/", 0) == 0) ServeApi(req, res, [] { return Answer::Error(404, "not_found", "no such route"); });
        else if (req.path.rfind("/__admin/", 0) == 0) ServeAdmin(req, res, [] { return AdminRoutes::NotFound(); });
        else Send(res, Pages::NotFound(), false);
    });
    server.Get(".*", [](const Loopback::Request&, Loopback::Response& res) { Send(res, Pages::NotFound(), false); });
}

void Backend::ServeApi(const Loopback::Request& request, Loopback::Response& response, const std::function<Answer()>& route, bool record,
                       const std::function<std::optional<Answer>()>& keyRefusal)
{
    if (record) calls.Arrived();
    // Before the fault is taken: a faked answer must never reach a caller without the key,
    // and a refused call does not use up a fault meant for the next real one.
    if (auto refusal = keyRefusal ? keyRefusal() : std::nullopt) {
        if (record) calls.Record(request, refusal->status);
        return Send(response, std::move(*refusal), false);
    }
    auto fault = faults.Take(request.path);
    if (!fault) {
        Answer answer = route();
        if (record) calls.Record(request, answer.status);
        return Send(response, std::move(answer), false);
    }

    if (fault->delay.count() > 0) Pause(fault->delay);
    if (fault->dropConnection) {
        if (record) calls.Record(request, 0);
        return response.hang_up();
    }
    Answer answer = FaultTable::Reshape(*fault, route());
    if (record) calls.Record(request, answer.status);
    Send(response, std::move(answer), fault->truncateBody);
}

void Backend::ServeAdmin(const Loopback::Request& request, Loopback::Response& response, const std::function<Answer()>& action)
{
    if (!FromLoopback(request))
        return Send(response, Answer::Error(403, "forbidden", "the admin endpoint answers loopback clients only"), false);
    if (auto refusal = admin->Refusal(request)) return Send(response, std::move(*refusal), false);
    Send(response, action(), false);
}

void Backend::Pause(std::chrono::milliseconds delay)
{
    std::unique_lock lock(stopMutex);
    stopSignal.wait_for(lock, delay, [&] { return stopping; });
}

void Backend::Send(Loopback::Response& response, Answer answer, bool truncate)
{
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!truncate) return response.set_content(answer.body, answer.contentType);
    // The full length is announced, half the bytes go out, then the provider gives up, and the
    // connection is closed: the client is left short in the middle of the body.
    auto body = std::make_shared<std::string>(std::move(answer.body));
    response.set_content_provider(body->size(), answer.contentType, [body](std::size_t offset, std::size_t, Loopback::DataSink& sink) {
        std::size_t half = body->size() / 2;
        return offset == 0 && half > 0 && sink.write(body->data(), half);
    });
}

bool Backend::FromLoopback(const Loopback::Request& request)
{
    const auto& address = request.remote_addr;
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

} // namespace Tovra::Sandbox
