#include "preview/PreviewServer.h"

#include "platform/InstanceProof.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/loopback/HttpServer.h>

#include <tovra/thirdparty/NlohmannJson.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Tovra::Host {

namespace {

using Loopback::DataSink;
using Loopback::HttpServer;
using Loopback::Request;
using Loopback::Response;
using namespace std::chrono_literals;

struct PageFile {
    const char* path;
    const char* file;
    const char* type;
};

constexpr PageFile PAGE_FILES[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/preview.js", "preview.js", "text/javascript; charset=utf-8"},
    {"/preview.css", "preview.css", "text/css; charset=utf-8"},
};

std::optional<std::string> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Answer(Response& res, int status, const std::string& message)
{
    res.status = status;
    res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
}

// One viewer's place in the stream; lives as long as its connection.
struct Viewer {
    bool started = false;
    bool waitingForSnapshot = true;
    std::uint64_t ticket = 0;
    std::uint64_t cursor = 0;
};

// Compared in constant time: the answer must not tell how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& expected)
{
    Engine::Crypto::Initialize();
    return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string_view Trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The whole media type, not a prefix of it (application/jsonp is another type), and of the
// parameters only the charset JSON is written in.
bool IsJson(std::string_view type)
{
    auto semicolon = type.find(';');
    if (!EqualsNoCase(Trimmed(type.substr(0, semicolon)), "application/json")) return false;
    if (semicolon == std::string_view::npos) return true;
    auto parameter = Trimmed(type.substr(semicolon + 1));
    return EqualsNoCase(parameter, "charset=utf-8") || EqualsNoCase(parameter, "charset=\"utf-8\"");
}

bool Send(DataSink& sink, const std::string& text) { return sink.write(text.data(), text.size()); }

// The preview has one viewer page and a handful of connections: 64 waiting for their heads are
// room for several browsers' preconnects, and a browser sends a head in one go, so 3 s is more
// than a real one needs. An /input body is 4 KiB at most and comes with its head.
HttpServer::Options ServerOptions(int maxViewers)
{
    HttpServer::Options options;
    // Every viewer's stream holds a thread for as long as it is open; a few more serve the
    // page, its input and a second instance's questions.
    options.handlerThreads = static_cast<std::size_t>(std::max(maxViewers, 0)) + 4;
    options.bodyLimit = PreviewInput::MAX_BODY_BYTES;
    options.headTime = 3s;
    options.bodyTime = 2s;
    options.maxWaiting = 64;
    options.maxConnections = 256;
    options.maxRequestsPerConnection = 5;
    options.refuse = [](Response& res, int status, const std::string& message) { Answer(res, status, message); };
    return options;
}

} // namespace

PreviewServer::PreviewServer(Options opts)
    : options(std::move(opts))
    , server(std::make_unique<HttpServer>(ServerOptions(options.maxViewers)))
    , instanceToken(Engine::Crypto::ToHex(Engine::Crypto::RandomBytes(32)))
    , session(Engine::Crypto::ToHex(Engine::Crypto::RandomBytes(16)))
{
    Routes();
    try {
        port = server->Listen("127.0.0.1", options.port);
    } catch (const std::system_error& e) {
        auto reason = e.code().message();
        if (e.code() == std::errc::address_in_use) reason += " (another program, or another tovra-demo, listens on it)";
        throw std::runtime_error("preview: cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + reason);
    }
}

PreviewServer::~PreviewServer() { Stop(); }

std::string PreviewServer::Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/?" + SESSION_PARAM + "=" + session; }

void PreviewServer::Stop()
{
    std::call_once(stopped, [this] {
        broadcast.Close();
        server->Stop();
    });
}

std::vector<std::string> PreviewServer::ServeStyleSheets(const std::vector<std::filesystem::path>& files)
{
    std::vector<std::string> urls;
    std::lock_guard lock(sheetsMutex);
    sheets = files;
    for (std::size_t i = 0; i < files.size(); ++i) urls.push_back("/styles/" + std::to_string(i) + "/" + files[i].filename().string());
    return urls;
}

// Only our own origin: a page elsewhere that resolves its host name to 127.0.0.1 must not be able
// to read the stream or send input.
bool PreviewServer::HostAllowed(const std::string& host) const
{
    auto suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool PreviewServer::TokenMatches(const std::string& token) const { return SameSecret(token, instanceToken); }

// Why a request to the stream or the input does not come from our own page, or "" when it does.
// A browser names where a request comes from; only our own origin will do. Same-site is not
// enough: every other port on 127.0.0.1 (the sandbox, any local server) is the same site.
// Clients that are no browser send no such header, and the secret alone decides.
std::string PreviewServer::Refusal(const Request& req, bool tokenAdmits) const
{
    auto site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin") return "requests from other pages are refused";
    auto given = req.has_header(SESSION_HEADER) ? req.get_header_value(SESSION_HEADER) : req.get_param_value(SESSION_PARAM);
    if (SameSecret(given, session)) return "";
    if (tokenAdmits && TokenMatches(req.get_header_value(TOKEN_HEADER))) return "";
    return "this preview link is stale: open the URL tovra-demo printed";
}

void PreviewServer::Routes()
{
    server->set_pre_routing_handler([this](const Request& req, Response& res) {
        if (HostAllowed(req.get_header_value("Host"))) return HttpServer::HandlerResponse::Unhandled;
        Answer(res, 403, "unexpected Host header");
        return HttpServer::HandlerResponse::Handled;
    });

    for (const auto& page : PAGE_FILES) {
        server->Get(page.path, [this, page](const Request&, Response& res) {
            auto text = ReadFile(options.pageDir / page.file);
            if (!text) {
                Engine::Log::Error(std::string("[Preview] cannot read ") + (options.pageDir / page.file).string());
                return Answer(res, 500, "page file missing");
            }
            res.set_header("Cache-Control", "no-store");
            res.set_content(*text, page.type);
        });
    }

    server->Get(R"(/styles/(\d{1,4})/[^/]*)", [this](const Request& req, Response& res) {
        std::filesystem::path file;
        {
            std::lock_guard lock(sheetsMutex);
            auto index = std::stoul(req.matches[1].str());
            if (index >= sheets.size()) return Answer(res, 404, "no such style sheet");
            file = sheets[index];
        }
        auto text = ReadFile(file);
        if (!text) {
            Engine::Log::Warning("[Preview] style sheet not readable: " + file.string());
            return Answer(res, 404, "style sheet not readable");
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(*text, "text/css; charset=utf-8");
    });

    server->Get("/events", [this](const Request& req, Response& res) {
        // Before the count: a refused request must not hold a slot, even for a moment.
        if (auto refusal = Refusal(req, false); !refusal.empty()) return Answer(res, 403, refusal);
        if (viewers.fetch_add(1) >= options.maxViewers) {
            viewers.fetch_sub(1);
            return Answer(res, 503, "too many viewers");
        }
        res.set_header("Cache-Control", "no-store");
        auto viewer = std::make_shared<Viewer>();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, viewer](std::size_t, DataSink& sink) {
                if (!viewer->started) {
                    viewer->started = true;
                    viewer->ticket = broadcast.RequestSnapshot();
                    return Send(sink, ": tovra preview\n\n");
                }
                if (viewer->waitingForSnapshot) {
                    auto snapshot = broadcast.WaitSnapshot(viewer->ticket, options.heartbeat);
                    if (broadcast.Closed()) {
                        sink.done();
                        return true;
                    }
                    if (!snapshot) return Send(sink, ": heartbeat\n\n");
                    viewer->waitingForSnapshot = false;
                    viewer->cursor = snapshot->sequence;
                    return Send(sink, "event: snapshot\ndata: " + snapshot->text + "\n\n");
                }
                auto batch = broadcast.WaitMessages(viewer->cursor, options.heartbeat);
                if (batch.closed) {
                    sink.done();
                    return true;
                }
                if (batch.lost) {
                    viewer->waitingForSnapshot = true;
                    viewer->ticket = broadcast.RequestSnapshot();
                    return true;
                }
                if (batch.messages.empty()) return Send(sink, ": heartbeat\n\n");
                std::string text;
                for (auto& message : batch.messages) text += "data: " + message + "\n\n";
                viewer->cursor = batch.cursor;
                return Send(sink, text);
            },
            [this](bool) { viewers.fetch_sub(1); });
    });

    server->Post("/input", [this](const Request& req, Response& res) {
        if (auto refusal = Refusal(req, true); !refusal.empty()) return Answer(res, 403, refusal);
        // A JSON content type forces a cross-origin page through a preflight we never grant.
        if (!IsJson(req.get_header_value("Content-Type"))) return Answer(res, 415, "Content-Type must be application/json");
        auto result = PreviewInput::Parse(req.body);
        if (!result.error.empty()) return Answer(res, 400, result.error);
        // A deep link the token does not vouch for comes from the page, out of its browser view.
        if (result.input && result.input->type == PreviewInput::Type::DeepLink)
            result.input->fromPage = !TokenMatches(req.get_header_value(TOKEN_HEADER));
        if (result.input && options.onInput) {
            try {
                options.onInput(*result.input);
            } catch (const std::exception& e) {
                // The main thread is not taking input (its hand-over is full): say so, lose nothing else.
                return Answer(res, 503, std::string("the app cannot take input now: ") + e.what());
            }
        }
        res.status = result.ignored ? 202 : 204;
    });
    // Whether this is the instance the file names: a second tovra-demo asks before it hands over
    // a deep link or claims the file, and it sends no token until the answer proves we hold it.
    server->Get("/instance", [this](const Request& req, Response& res) {
        auto challenge = req.get_param_value("challenge");
        if (!InstanceProof::WellFormed(challenge)) return Answer(res, 400, "challenge must be 64 hex digits");
        res.set_header("Cache-Control", "no-store");
        res.set_content(nlohmann::json{{"proof", InstanceProof::Of(instanceToken, challenge)}}.dump(), "application/json");
    });
}

} // namespace Tovra::Host
