#include "net/HttpTransfer.h"

#include "net/HttpMulti.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpExchange.h>
#include <tovra/engine/net/SecretMask.h>
#include <tovra/engine/net/Url.h>

#include <algorithm>
#include <string_view>

namespace Tovra::Engine {

namespace {

HttpResult Classify(CURLcode code)
{
    switch (code) {
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_ABORTED_BY_CALLBACK: return HttpResult::DataProcessingError;
    default:
        // Resolve, connect, TLS, send, receive, timeouts, a peer that hung up mid-answer.
        return HttpResult::ConnectionError;
    }
}

template <typename Value> void SetOption(CURL* easy, CURLoption option, Value value)
{
    CURLcode status = curl_easy_setopt(easy, option, value);
    if (status != CURLE_OK)
        throw HttpError("HttpRequest::Send: libcurl refused option " + std::to_string(static_cast<int>(option)) + ": "
                        + curl_easy_strerror(status));
}

} // namespace

HttpTransfer::HttpTransfer(HttpMulti& owner, HttpMethod method, std::string url)
    : owner(&owner)
    , method(method)
    , url(std::move(url))
{
    owner.Register(*this);
    owner.TakeHeaderBuffers(headers);
}

HttpTransfer::~HttpTransfer()
{
    if (owner) owner->Unregister(*this);
    ReleaseEasy();
    if (owner) owner->KeepHeaderBuffers(std::move(headers));
}

void HttpTransfer::RequireIdle(const char* what) const
{
    if (stage != Stage::Idle) throw HttpError(std::string("HttpRequest::") + what + ": the request was already sent");
}

void HttpTransfer::SetBody(std::string bytes)
{
    RequireIdle("SetBody");
    if (method != HttpMethod::Post) throw HttpError("HttpRequest::SetBody: only a POST request carries a body");
    requestBody = std::move(bytes);
    bodyIsForm = false;
    bodySet = true;
}

void HttpTransfer::SetForm(std::vector<std::pair<std::string, std::string>> fields)
{
    RequireIdle("SetForm");
    if (method != HttpMethod::Post) throw HttpError("HttpRequest::SetForm: only a POST request carries a body");
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        try {
            encoded += Url::Escape(name);
            encoded += '=';
            encoded += Url::Escape(value);
        } catch (const UrlError& e) {
            throw HttpError(std::string("HttpRequest::SetForm: ") + e.what());
        }
    }
    requestBody = std::move(encoded);
    bodyIsForm = true;
    bodySet = true;
}

void HttpTransfer::SetTimeout(int seconds)
{
    RequireIdle("SetTimeout");
    if (seconds < 0) throw HttpError("HttpRequest::SetTimeout: " + std::to_string(seconds) + " is negative");
    timeoutSeconds = seconds;
}

long HttpTransfer::EffectiveTimeout() const
{
    long total = owner ? owner->Options().totalTimeoutSeconds : 0;
    if (timeoutSeconds <= 0) return total;
    return total > 0 ? std::min(timeoutSeconds, total) : timeoutSeconds;
}

bool HttpTransfer::TotalLimitDecides() const
{
    // A request's own shorter timeout keeps libcurl's words; so does a connect timeout, which
    // fires before the total limit has run out.
    if (!owner || owner->Options().totalTimeoutSeconds <= 0) return false;
    long total = owner->Options().totalTimeoutSeconds;
    if (timeoutSeconds > 0 && timeoutSeconds < total) return false;
    curl_off_t elapsed = 0;
    if (curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &elapsed) != CURLE_OK) return false;
    return elapsed >= static_cast<curl_off_t>(total) * 1000000 - 100000;
}

void HttpTransfer::SetSendOnce(bool once)
{
    RequireIdle("SetSendOnce");
    sendOnce = once;
}

void HttpTransfer::SetWaiter(std::coroutine_handle<> handle)
{
    if (stage == Stage::Idle) throw HttpError("co_await on an HttpRequest that was never sent");
    if (waiter) throw HttpError("co_await on an HttpRequest another coroutine already awaits");
    waiter = handle;
}

void HttpTransfer::CheckUrl()
{
    parsedUrl = owner->CheckedUrl(url);
    if (parsedUrl) return;
    UrlParts parts;
    try {
        parts = Url::Parse(url);
    } catch (const UrlError& e) {
        throw HttpError(std::string("HttpRequest::Send: ") + e.what());
    }
    if (parts.scheme != "http" && parts.scheme != "https") throw HttpError("HttpRequest::Send: '" + url + "' is not an http or https URL");
    if (parts.host.empty()) throw HttpError("HttpRequest::Send: '" + url + "' has no host");
    parsedUrl = owner->RememberCheckedUrl(url);
}

void HttpTransfer::Start()
{
    RequireIdle("Send");
    if (!owner) throw HttpError("HttpRequest::Send: its HttpClient is gone");
    CheckUrl();
    try {
        bool prepared = false;
        easy = owner->TakeEasy(prepared);
        if (!easy) throw HttpError("HttpRequest::Send: libcurl could not create a transfer");
        easyPrepared = prepared;
        BuildHeaderList();
        if (!easyPrepared) {
            ConfigureShared();
            easyPrepared = true;
        }
        Configure();
        stage = Stage::Running;
        if (owner->Observer()) {
            observed = true;
            exchangeId = owner->NextExchangeId();
            sentAt = std::chrono::steady_clock::now();
        }
        owner->Add(*this);
    } catch (...) {
        stage = Stage::Idle;
        ReleaseEasy();
        throw;
    }
}

void HttpTransfer::ConfigureShared()
{
    // What every transfer of the owner sets alike, once per handle: the handle keeps it while it
    // is recycled, and the owner frees rather than recycles a handle this did not finish on.
    const HttpClientOptions& limits = owner->Options();
    // Signals are no way to time out a resolver on a game's main thread.
    SetOption(easy, CURLOPT_NOSIGNAL, 1L);
    SetOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A path goes out exactly as the caller escaped it: folding "." or ".." segments would send
    // a request (and its credentials) to another endpoint than the one named.
    SetOption(easy, CURLOPT_PATH_AS_IS, 1L);
    SetOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caBundle.empty()) SetOption(easy, CURLOPT_CAINFO, limits.caBundle.c_str());
    SetOption(easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    // The idle limit is the owner's sweep (HttpMulti::SweepIdle); this only tells it when the
    // connection is up, because connecting has its own limit.
    if (limits.idleTimeoutSeconds > 0) SetOption(easy, CURLOPT_PREREQFUNCTION, &HttpTransfer::OnConnected);
    // The owner hears of every connection's socket from its making to its closing, so an idle
    // kept-alive one can wait in the socket set between requests (SocketWaiter::Adopt).
    SetOption(easy, CURLOPT_SOCKOPTFUNCTION, &HttpMulti::OnSocketOpened);
    SetOption(easy, CURLOPT_SOCKOPTDATA, static_cast<void*>(owner));
    SetOption(easy, CURLOPT_CLOSESOCKETFUNCTION, &HttpMulti::OnSocketClosing);
    SetOption(easy, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(owner));
    SetOption(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
    SetOption(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
}

void HttpTransfer::Configure()
{
    // Handles are reused (HttpMulti::RecycleEasy): every option of a request's own is set here on
    // every request, to its value or to its default, so nothing of one request reaches the next.
    // A URL libcurl already read goes in read, which spares it parsing the text again; the
    // handle is shared and only read, and this transfer holds it until it ends.
    SetOption(easy, CURLOPT_CURLU, parsedUrl.get());
    if (!parsedUrl) SetOption(easy, CURLOPT_URL, url.c_str());
    SetOption(easy, CURLOPT_PRIVATE, static_cast<void*>(this));
    SetOption(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    if (owner->Options().idleTimeoutSeconds > 0) SetOption(easy, CURLOPT_PREREQDATA, static_cast<void*>(this));
    SetOption(easy, CURLOPT_TIMEOUT, EffectiveTimeout());
    // libcurl sends a request again, on its own, when a reused connection turns out dead before
    // any answer; it never does so on a connection that was new for this request.
    SetOption(easy, CURLOPT_FRESH_CONNECT, sendOnce ? 1L : 0L);
    SetOption(easy, CURLOPT_FORBID_REUSE, sendOnce ? 1L : 0L);
    SetOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(this));
    SetOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(this));
    if (method == HttpMethod::Post) {
        SetOption(easy, CURLOPT_POST, 1L);
        // POSTFIELDS does not copy: requestBody is frozen from here on (setters refuse).
        SetOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody.size()));
        SetOption(easy, CURLOPT_POSTFIELDS, requestBody.data());
    } else {
        SetOption(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        SetOption(easy, CURLOPT_HTTPGET, 1L);
    }
    SetOption(easy, CURLOPT_HTTPHEADER, headers.list.data());
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<HttpTransfer*>(self);
    transfer->dataMoved = true;
    // An endless or huge answer must not take the app's memory with it.
    std::size_t limit = transfer->owner ? transfer->owner->Options().maxResponseBytes : 0;
    if (limit > 0 && transfer->responseBody.size() + size * count > limit) {
        transfer->bodyTooLarge = true;
        return 0;
    }
    try {
        transfer->responseBody.append(data, size * count);
    } catch (...) {
        return 0; // libcurl turns a short write into CURLE_WRITE_ERROR: DataProcessingError
    }
    return size * count;
}

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<HttpTransfer*>(self);
    transfer->dataMoved = true;
    std::string_view line(data, size * count);
    // Every response (an interim 1xx too) starts with its status line; the last one is the answer.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        try {
            transfer->statusLine.assign(line);
            transfer->responseHeaders.clear(); // an interim answer's headers are not the answer's
        } catch (...) {
            return 0;
        }
    } else if (transfer->observed) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
            try {
                transfer->responseHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
            } catch (...) {
                return 0;
            }
        }
    }
    return size * count;
}

int HttpTransfer::OnConnected(void* self, char*, char*, int, int)
{
    static_cast<HttpTransfer*>(self)->idleWatch = true;
    return CURL_PREREQFUNC_OK;
}

bool HttpTransfer::IdleFor(std::chrono::steady_clock::time_point now, std::chrono::seconds limit)
{
    if (stage != Stage::Running || !idleWatch || !easy) return false;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (!activitySeen || dataMoved || uploaded != lastUploaded) {
        activitySeen = true;
        dataMoved = false;
        lastUploaded = uploaded;
        lastActivity = now;
        return false;
    }
    if (now - lastActivity < limit) return false;
    idleExpired = true;
    return true;
}

void HttpTransfer::Finish(CURLcode code)
{
    stage = Stage::Done;
    long status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) responseCode = status;
    if (code == CURLE_OK && responseCode >= 400) {
        result = HttpResult::ProtocolError;
        error = statusLine.empty() ? "HTTP status " + std::to_string(responseCode) : statusLine;
    } else if (code == CURLE_OK) {
        result = HttpResult::Success;
    } else if (code == CURLE_WRITE_ERROR && bodyTooLarge) {
        result = HttpResult::DataProcessingError;
        error = "The response body is larger than the limit of " + std::to_string(owner ? owner->Options().maxResponseBytes : 0)
            + " bytes (http.max_response_bytes)";
    } else if (idleExpired) {
        result = HttpResult::ConnectionError;
        error = "Idle limit reached: nothing was received or sent for " + std::to_string(owner ? owner->Options().idleTimeoutSeconds : 0)
            + " s";
    } else if (code == CURLE_OPERATION_TIMEDOUT && TotalLimitDecides()) {
        result = HttpResult::ConnectionError;
        error = "Total time limit reached: the request did not finish within " + std::to_string(owner->Options().totalTimeoutSeconds)
            + " s (http.total_timeout_s)";
    } else {
        result = Classify(code);
        error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    }
    // The outcome is copied out; the handle and its header list are of no further use.
    ReleaseEasy();
    if (observed) Report();
}

void HttpTransfer::Report()
{
    const std::shared_ptr<HttpObserver>& observer = owner ? owner->Observer() : nullptr;
    if (!observer) return;
    try {
        HttpExchange exchange;
        exchange.id = exchangeId;
        exchange.method = method == HttpMethod::Post ? "POST" : "GET";
        exchange.url = SecretMask::Url(url);
        exchange.requestHeaders = SecretMask::Headers(headers.own.Pairs());
        exchange.requestBody = SecretMask::Body(requestBody);
        exchange.result = result;
        exchange.status = responseCode;
        exchange.error = SecretMask::Url(error);
        exchange.responseHeaders = SecretMask::Headers(std::move(responseHeaders));
        exchange.responseBody = SecretMask::Body(responseBody);
        exchange.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count();
        exchange.requestBytes = requestBody.size();
        exchange.responseBytes = responseBody.size();
        observer->OnExchange(exchange);
    } catch (const std::exception& e) {
        // Watching the traffic must never cost the request.
        Log::Warning(std::string("HttpClient: the exchange observer failed: ") + e.what());
    }
}

void HttpTransfer::Detach()
{
    if (stage == Stage::Running) {
        stage = Stage::Done;
        result = HttpResult::ConnectionError;
        error = "aborted: the HTTP client was shut down";
    }
    waiter = {};
    owner = nullptr; // the dying owner's pool of handles is no place to return this one to
    ReleaseEasy();
}

void HttpTransfer::ReleaseEasy()
{
    if (easy) {
        if (owner) owner->RecycleEasy(easy, easyPrepared);
        else curl_easy_cleanup(easy);
    }
    easy = nullptr;
    easyPrepared = false;
    parsedUrl.reset(); // libcurl reads it only while the transfer runs
}

} // namespace Tovra::Engine
