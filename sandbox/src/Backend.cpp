#include "Backend.h"

#include "AdminRoutes.h"
#include "ApiRoutes.h"
#include "Codec.h"
#include "ConnectionDropper.h"
#include "FlagsmithRoute.h"
#include "LoginRoutes.h"
#include "Pages.h"
#include "TokenRoute.h"
#include "TokenSigner.h"

#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace Tovra::Sandbox {

namespace {

constexpr std::size_t MAX_REQUEST_BYTES = 1024 * 1024;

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
    , server(std::max<std::size_t>(config.handlerThreads, 1))
{
    if (sodium_init() < 0) throw std::runtime_error("tovra-sandbox: libsodium could not start");
    // 48 random bytes are exactly 64 characters of URL-safe base64: letters, digits, '-' and '_'.
    if (config.apiKey.empty()) config.apiKey = Codec::RandomBase64Url(48);
    if (config.tokenSecret.empty()) config.tokenSecret = Codec::RandomBase64Url(32);
    // Flagsmith's client-side environment keys are 22 letters and digits.
    if (config.flagsmithKey.empty()) config.flagsmithKey = Codec::RandomAlphanumeric(22);
    // The hosted login's app client ids are 26 lower-case letters and digits.
    if (config.appClientId.empty()) config.appClientId = Codec::RandomFrom("abcdefghijklmnopqrstuvwxyz0123456789", 26);
    if (config.adminSecret.empty()) config.adminSecret = Codec::RandomBase64Url(32);
    if (!UsableRedirectUri(config.redirectUri))
        throw std::runtime_error("tovra-sandbox: sandbox.redirect_uri must be an absolute URI such as tovrademo://callback");

    server.set_keep_alive_timeout(1);
    // Each read of a request waits no longer; the gate and the body deadline bound the whole.
    server.set_read_timeout(2);
    server.set_keep_alive_max_count(100);
    server.set_payload_max_length(MAX_REQUEST_BYTES);
    // Without it Nagle holds a body back behind its headers until the client's delayed ACK.
    server.set_tcp_nodelay(true);
    // httplib's default adds SO_REUSEPORT, which lets a second server share a port that is in
    // use: a sandbox on a taken port must fail to start instead.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    port = server.Bind(config.host, config.port);
    if (port <= 0) throw std::runtime_error("tovra-sandbox: cannot listen on " + config.host + ":" + std::to_string(config.port));
    baseUrl = "http://" + UrlHost(config.host) + ":" + std::to_string(port);

    tokens = std::make_unique<TokenSigner>(config.tokenSecret, config.issuer.empty() ? baseUrl : config.issuer);
    api = std::make_unique<ApiRoutes>(config.apiKey, *tokens, checkouts, links, baseUrl, config.currency);
    login = std::make_unique<LoginRoutes>(config.appClientId, config.redirectUri, signIns, links);
    token = std::make_unique<TokenRoute>(config.appClientId, *tokens, signIns);
    flagsmith = std::make_unique<FlagsmithRoute>(config.flagsmithKey, flags);
    pages = std::make_unique<Pages>(checkouts, config.currency);
    const std::string portSuffix = ":" + std::to_string(port);
    admin = std::make_unique<AdminRoutes>(faults, flags, checkouts, config.adminSecret,
                                          std::vector<std::string>{UrlHost(config.host) + portSuffix, "127.0.0.1" + portSuffix,
                                                                   "localhost" + portSuffix});
    AddRoutes();

    auto finished = std::make_shared<std::atomic<bool>>(false);
    listener = std::thread([this, finished] {
        // The handler threads start from this one and inherit its mask: a client that hangs up
        // while we write must cost an EPIPE, not the host process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        server.listen_after_bind();
        *finished = true;
    });
    // stop() does nothing until the accept loop runs, so the constructor must not return (and
    // allow teardown) before it does. The loop flags itself running first thing, or ends at once.
    while (!server.is_running() && !*finished) std::this_thread::yield();
    if (!server.is_running()) {
        listener.join();
        throw std::runtime_error("tovra-sandbox: the accept loop did not start");
    }
}

Backend::~Backend()
{
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    stopSignal.notify_all();
    server.stop();
    listener.join();
}

void Backend::AddRoutes()
{
    for (const auto& path : api->Paths())
        server.Post(path, [this, path](const httplib::Request& req, httplib::Response& res) {
            ServeApi(
                req, res, [&] { return api->Serve(path, req); }, true, [&] { return api->KeyRefusal(path, req); });
        });
    server.Post(std::string(ApiRoutes::ORDER_PREFIX) + "([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
        ServeApi(
            req, res, [&] { return api->Order(req, req.matches[1]); }, true, [&] { return api->KeyRefusal(req.path, req); });
    });
    server.Post(TokenRoute::PATH,
                [this](const httplib::Request& req, httplib::Response& res) { ServeApi(req, res, [&] { return token->Serve(req); }); });
    server.Get("/login", [this](const httplib::Request& req, httplib::Response& res) {
        ServeApi(
            req, res, [&] { return login->Page(req); }, false);
    });
    server.Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
        ServeApi(
            req, res, [&] { return login->Submit(req); }, false);
    });
    server.Post("/webshop/link",
                [this](const httplib::Request& req, httplib::Response& res) { Send(res, login->LinkAccount(req), false); });
    server.Post(FlagsmithRoute::PATH, [this](const httplib::Request& req, httplib::Response& res) {
        ServeApi(
            req, res, [&] { return flagsmith->Serve(req); }, true, [&] { return flagsmith->KeyRefusal(req); });
    });

    server.Get("/checkout/([^/]+)",
               [this](const httplib::Request& req, httplib::Response& res) { Send(res, pages->Checkout(req.matches[1]), false); });
    server.Post("/checkout/([^/]+)/pay",
                [this](const httplib::Request& req, httplib::Response& res) { Send(res, pages->Pay(req.matches[1]), false); });
    server.Post("/checkout/([^/]+)/decline",
                [this](const httplib::Request& req, httplib::Response& res) { Send(res, pages->Decline(req.matches[1]), false); });
    server.Get("/pay/channel-selection",
               [](const httplib::Request&, httplib::Response& res) { Send(res, Pages::ChannelSelection(), false); });
    server.Get("/help/video", [](const httplib::Request&, httplib::Response& res) { Send(res, Pages::HelpVideo(), false); });
    server.Get("/card.js", [](const httplib::Request&, httplib::Response& res) { Send(res, Pages::CardScript(), false); });
    server.Get("/loyalty",
               [](const httplib::Request& req, httplib::Response& res) { Send(res, Pages::Echo("Loyalty", req, {"user"}), false); });
    server.Get("/cart", [](const httplib::Request& req, httplib::Response& res) {
        Send(res, Pages::Echo("Cart", req, {"item", "user"}), false);
    });
    server.Get("/webshop", [](const httplib::Request& req, httplib::Response& res) { Send(res, Pages::Webshop(req), false); });

    server.Post("/__admin/fault", [this](const httplib::Request& req, httplib::Response& res) {
        ServeAdmin(req, res, [&] { return admin->SetFault(req); });
    });
    server.Post("/__admin/clear-faults", [this](const httplib::Request& req, httplib::Response& res) {
        ServeAdmin(req, res, [&] { return admin->ClearFaults(); });
    });
    server.Post("/__admin/flag",
                [this](const httplib::Request& req, httplib::Response& res) { ServeAdmin(req, res, [&] { return admin->SetFlag(req); }); });
    server.Post("/__admin/paid/([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
        ServeAdmin(req, res, [&] { return admin->MarkPaid(req.matches[1]); });
    });

    // Last, as httplib tries patterns in the order they were added. An unknown API path is
    // recorded: a client that calls a misspelt route should find it in the calls, not only as a 404.
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/sdk/", 0) == 0) ServeApi(req, res, [] { return Answer::Error(404, "not_found", "no such route"); });
        else if (req.path.rfind("/__admin/", 0) == 0) ServeAdmin(req, res, [] { return AdminRoutes::NotFound(); });
        else Send(res, Pages::NotFound(), false);
    });
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) { Send(res, Pages::NotFound(), false); });
}

void Backend::ServeApi(const httplib::Request& request, httplib::Response& response, const std::function<Answer()>& route, bool record,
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
        if (ConnectionDropper::Drop(request)) return;
        // No socket to hang up on: the next best thing is a status line and then nothing.
        response.set_content_provider(1, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    Answer answer = FaultTable::Reshape(*fault, route());
    if (record) calls.Record(request, answer.status);
    Send(response, std::move(answer), fault->truncateBody);
}

void Backend::ServeAdmin(const httplib::Request& request, httplib::Response& response, const std::function<Answer()>& action)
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

void Backend::Send(httplib::Response& response, Answer answer, bool truncate)
{
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!truncate) return response.set_content(answer.body, answer.contentType);
    // The full length is announced, half the bytes go out, then the provider gives up, and
    // httplib closes the connection: the client is left short in the middle of the body.
    auto body = std::make_shared<std::string>(std::move(answer.body));
    response.set_content_provider(body->size(), answer.contentType, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        std::size_t half = body->size() / 2;
        return offset == 0 && half > 0 && sink.write(body->data(), half);
    });
}

bool Backend::FromLoopback(const httplib::Request& request)
{
    const auto& address = request.remote_addr;
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

} // namespace Tovra::Sandbox
