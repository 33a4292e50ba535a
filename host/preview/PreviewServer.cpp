#include "preview/PreviewServer.h"

#include "preview/PreviewHttpServer.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Tovra::Host {

namespace {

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

void Answer(httplib::Response& res, int status, const std::string& message)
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

bool Send(httplib::DataSink& sink, const std::string& text) { return sink.write(text.data(), text.size()); }

// httplib only says that a bind failed; binding once more ourselves, with the same option, gives
// the system's reason.
std::string BindProblem(int port)
{
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return std::strerror(errno);
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reason = "the port could not be bound";
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        reason = std::strerror(errno);
        if (errno == EADDRINUSE) reason += " (another program, or another tovra-demo, listens on it)";
    }
    ::close(sock);
    return reason;
}

} // namespace

PreviewServer::PreviewServer(Options opts)
    : options(std::move(opts))
    , server(std::make_unique<PreviewHttpServer>())
    , instanceToken(Engine::Crypto::ToHex(Engine::Crypto::RandomBytes(32)))
{
    server->set_keep_alive_timeout(1);
    // Each read waits no longer; the head and body deadlines bound a request as a whole.
    server->set_read_timeout(2);
    server->set_payload_max_length(PreviewInput::MAX_BODY_BYTES);
    // httplib's default socket options turn on SO_REUSEPORT, which lets a second server bind a
    // port another one listens on, and the two then share its connections. SO_REUSEADDR alone
    // still allows a restart right after a stop, but not a port somebody else holds.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    Routes();
    if (options.port == 0) port = server->bind_to_any_port("127.0.0.1");
    else port = server->bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    if (port <= 0)
        throw std::runtime_error("preview: cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + BindProblem(options.port));
    thread = std::thread([this] {
        server->listen_after_bind();
        listenEnded = true;
    });
}

PreviewServer::~PreviewServer() { Stop(); }

std::string PreviewServer::Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

void PreviewServer::Stop()
{
    std::call_once(stopped, [this] {
        broadcast.Close();
        // httplib's stop() only ends a listen loop that has started: a server stopped right
        // after it was made would otherwise listen on forever. The loop starts at once.
        while (!listenEnded && !server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server->stop();
        if (thread.joinable()) thread.join();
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

bool PreviewServer::TokenMatches(const std::string& token) const
{
    // Compared in constant time: the answer must not tell how much of a guess was right.
    Engine::Crypto::Initialize();
    return token.size() == instanceToken.size() && sodium_memcmp(token.data(), instanceToken.data(), token.size()) == 0;
}

void PreviewServer::Routes()
{
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (HostAllowed(req.get_header_value("Host"))) return httplib::Server::HandlerResponse::Unhandled;
        Answer(res, 403, "unexpected Host header");
        return httplib::Server::HandlerResponse::Handled;
    });

    for (const auto& page : PAGE_FILES) {
        server->Get(page.path, [this, page](const httplib::Request&, httplib::Response& res) {
            auto text = ReadFile(options.pageDir / page.file);
            if (!text) {
                Engine::Log::Error(std::string("[Preview] cannot read ") + (options.pageDir / page.file).string());
                return Answer(res, 500, "page file missing");
            }
            res.set_header("Cache-Control", "no-store");
            res.set_content(*text, page.type);
        });
    }

    server->Get(R"(/styles/(\d{1,4})/[^/]*)", [this](const httplib::Request& req, httplib::Response& res) {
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

    server->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        if (viewers.fetch_add(1) >= options.maxViewers) {
            viewers.fetch_sub(1);
            return Answer(res, 503, "too many viewers");
        }
        res.set_header("Cache-Control", "no-store");
        auto viewer = std::make_shared<Viewer>();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, viewer](std::size_t, httplib::DataSink& sink) {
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

    server->Post("/input", [this](const httplib::Request& req, httplib::Response& res) {
        // A JSON content type forces a cross-origin page through a preflight we never grant.
        auto type = req.get_header_value("Content-Type");
        if (type.rfind("application/json", 0) != 0) return Answer(res, 415, "Content-Type must be application/json");
        auto result = PreviewInput::Parse(req.body);
        if (!result.error.empty()) return Answer(res, 400, result.error);
        if (result.input && result.input->type == PreviewInput::Type::DeepLink && !TokenMatches(req.get_header_value(TOKEN_HEADER)))
            return Answer(res, 403, "a deep link needs the instance token");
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
    // Whether this is the instance the token names: a second tovra-demo asks before it claims
    // the instance file, so it never takes the file of one that runs.
    server->Get("/instance", [this](const httplib::Request& req, httplib::Response& res) {
        if (!TokenMatches(req.get_header_value(TOKEN_HEADER))) return Answer(res, 403, "not this instance");
        res.status = 204;
    });
}

} // namespace Tovra::Host
