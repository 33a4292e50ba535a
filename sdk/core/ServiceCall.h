#pragma once

#include "SdkService.h"

#include <tovra/core/RestClient.h>
#include <tovra/core/TovraEnvironment.h>
#include <tovra/core/TovraParseError.h>
#include <tovra/detail/SdkJsonRecords.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/json/Json.h>
#include <tovra/models/RequestHeader.h>
#include <tovra/models/Response.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tovra::Core {

/// The one way the SDK talks to its backend, shared by every service call.
///
/// A call names its endpoint (path, environment, at most one auth header) and hands over its
/// body; Run turns the body into compact JSON, POSTs it to the environment's root + path through
/// RestClient, and maps a 200 answer onto the call's result record. Any other status fails with
/// TovraRequestError(status, body), an answer that does not map with TovraParseError, and
/// everything else (settings, transport, JSON writing) with its own error: all of them become
/// the task's error, raised inside the coroutine. Nothing is retried.
///
/// Internal to the SDK: not an installed header.
class ServiceCall {
public:
    /// What a call writes to the info log besides its errors. Neither form carries a secret:
    /// bodies hold ids and codes, the credentials travel only in the header.
    enum class Trace {
        None,
        /// The request body, once the answer is back and before its status is checked.
        RequestBody,
        /// "[RESPONSE RAW] " + the body of a 200 answer, before it is mapped.
        RawResponse,
    };
    /// The detail a TovraParseError carries.
    enum class ParseDetail {
        /// The response body alone.
        Body,
        /// The body, ". Error: " and the mapper's message.
        BodyAndMapperMessage,
    };

    /// Where a call goes and how it reports.
    struct Endpoint {
        std::string_view path; // one of the SDK's constant paths (static storage)
        Scripts::Core::TovraEnvironment environment = Scripts::Core::TovraEnvironment::Test;
        std::optional<std::vector<Models::RequestHeader>> headers;
        Trace trace = Trace::None;
        ParseDetail parseDetail = ParseDetail::Body;
    };

    /// The one header of an API-key call.
    static std::vector<Models::RequestHeader> ApiKeyHeader(std::string apiKey);
    /// The one header of a call that carries the player's ID token.
    static std::vector<Models::RequestHeader> BearerHeader(const std::string& idToken);

    /// A body already written as compact JSON text (with Engine::Json::JsonWriter), sent as it stands.
    struct JsonText {
        std::string text;
    };

    /// What Run hands on when a call keeps the mapped record as it is.
    struct AsIs {
        template <class Record> Record operator()(Record&& record) const { return std::forward<Record>(record); }
    };

    /// Sends `body` (a TOVRA_JSON_RECORD record or JsonText) to the endpoint and yields the 200
    /// answer mapped onto Record, passed through `convert` (a call's own view of the record).
    /// Errors as in the class comment.
    template <class Record, class Body, class Convert = AsIs>
    static Engine::Task<std::invoke_result_t<Convert, Record>> Run(Endpoint endpoint, Body body, Convert convert = {})
    {
        // One coroutine from the body to the record, awaiting the request itself: each further
        // layer would cost a frame, a task state and a resumption per call.
        ParseDetail parseDetail = endpoint.parseDetail;
        Trace trace = endpoint.trace;
        std::string json = ToJson(std::move(body));
        SdkService& sdk = SdkService::Current();
        std::string url = UrlOf(sdk, endpoint);
        Engine::HttpRequest request(sdk.GetEngine().GetHttp(), Engine::HttpMethod::Post, std::move(url));
        RestClient::StartPost(request, std::move(json), endpoint.headers);
        co_await request;
        // The trace's body is the one the request sent and keeps while it lives: no copy.
        std::string data = Answer(RestClient::PostResponse(request), trace, request.RequestBody());
        co_return convert(Map<Record>(data, parseDetail));
    }

private:
    static std::string ToJson(JsonText body) { return std::move(body.text); }
    template <class Record> static std::string ToJson(const Record& body) { return Engine::Json::Serialize(body); }

    /// The environment's root followed by the endpoint's path.
    static std::string UrlOf(SdkService& sdk, const Endpoint& endpoint);
    /// Writes the call's trace; yields the body of a 200 answer, throws for any other status.
    static std::string Answer(Models::Response response, Trace trace, const std::string& sentJson);

    template <class Result> static Result Map(const std::string& data, ParseDetail parseDetail)
    {
        try {
            return Engine::Json::Deserialize<Result>(data);
        } catch (const Engine::JsonMappingError& e) {
            if (parseDetail == ParseDetail::BodyAndMapperMessage) throw Exceptions::TovraParseError(data + ". Error: " + e.what());
            throw Exceptions::TovraParseError(data);
        }
    }
};

} // namespace Tovra::Core
