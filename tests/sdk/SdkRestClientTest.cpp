// The transport's own rules: header order on the wire, what Get and Post report for each kind
// of answer, and the analytics headers that are skipped rather than failing the request.

#include "SdkFixture.h"
#include "support/ClosedPort.h"
#include "support/RawCaptureServer.h"

#include <tovra/core/RestClient.h>
#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraRequestError.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpError.h>
#include <tovra/engine/platform/DeviceInfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra::Core;
using Tovra::Engine::DeviceType;
using Tovra::Engine::LogCapture;
using Tovra::Engine::LogLevel;
using Tovra::Engine::Task;
using Tovra::Models::RequestHeader;
using Tovra::Models::Response;
using Tovra::Testing::ClosedPort;
using Tovra::Testing::RawCaptureServer;
using Tovra::Testing::RecordedRequest;
using Tovra::Testing::SdkFixture;
using namespace std::chrono_literals;

namespace {

// Listed in the order the headers go out. The order matters: the analytics failure test takes an
// index into this list as the cut between headers that were sent and headers that were skipped.
const std::vector<std::string> ANALYTICS = {
    "x-tovra-orvel-sdk-version",  "x-tovra-orvel-platform",    "x-tovra-orvel-runtime",
    "x-tovra-orvel-build-guid",   "x-tovra-orvel-app-version", "x-tovra-orvel-device-os",
    "x-tovra-orvel-device-model", "x-tovra-orvel-device-type", "x-tovra-orvel-editor",
};

bool Has(const RecordedRequest& request, const std::string& name) { return request.headers.count(name) > 0; }

class SdkRestClient : public SdkFixture {};

} // namespace

TEST_F(SdkRestClient, PostSendsCallerHeadersThenJsonTypesThenAnalyticsInOrder)
{
    // These facts are written into the engine's own record before the call, so the expected header
    // lines are exact and do not depend on the machine that runs the test.
    auto& device = engine().GetDevice();
    device.platformName = "Android";
    device.runtimeVersion = "2022.3.10f1";
    device.buildGuid = "b7c1-guid";
    device.appVersion = "1.4.2";
    device.operatingSystem = "Android OS 14 / API-34";
    device.deviceModel = "Google Pixel 8";
    device.deviceType = DeviceType::Handheld;
    device.isEditor = false;

    // Header order can be checked only on the raw bytes, so this test posts to a capture server
    // instead of the fixture's loopback backend, whose requests are looked up by header name.
    RawCaptureServer raw;
    // In a raw string the escape stays six characters, a backslash, a u and four digits. Finding
    // the same characters on the wire shows that Post passes the body through without re-encoding
    // it.
    Task<Response> task = RestClient::Post(raw.Url("/order"), R"({"a":"\u00e9"})",
                                           std::vector<RequestHeader>{{"X-Tovra-Api-Key", "key-1"}, {"X-Trace", "t-9"}});
    Response response = Value(task);
    std::optional<std::string> captured = raw.Captured(10s);
    ASSERT_TRUE(captured);

    auto request = Tovra::Testing::RawRequest::Split(*captured);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, R"({"a":"\u00e9"})");
    EXPECT_EQ(request->requestLine, "POST /order HTTP/1.1");
    // The HTTP layer's own framing headers (left out by Split) are not the SDK's to order.
    EXPECT_EQ(request->headers,
              (std::vector<std::string>{
                  "X-Tovra-Api-Key: key-1",
                  "X-Trace: t-9",
                  "Content-Type: application/json",
                  "Accept: application/json",
                  "x-tovra-orvel-sdk-version: 0.9.1",
                  "x-tovra-orvel-platform: Android",
                  "x-tovra-orvel-runtime: 2022.3.10f1",
                  "x-tovra-orvel-build-guid: b7c1-guid",
                  "x-tovra-orvel-app-version: 1.4.2",
                  "x-tovra-orvel-device-os: Android OS 14 / API-34",
                  "x-tovra-orvel-device-model: Google Pixel 8",
                  "x-tovra-orvel-device-type: Handheld",
                  "x-tovra-orvel-editor: False",
              }));
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.Data, "ok");
    EXPECT_EQ(response.Error, std::nullopt);
}

TEST_F(SdkRestClient, EditorFlagReadsTrue)
{
    engine().GetDevice().isEditor = true;
    // The assertion on 200 stops the test if no answer came, so back() below is not called on an
    // empty list.
    ASSERT_EQ(Value(RestClient::Post(server.Url("/p"), "{}")).StatusCode, 200);
    EXPECT_EQ(server.Requests().back().Header("x-tovra-orvel-editor"), "True");
}

TEST_F(SdkRestClient, GetReportsBodiesOnSuccessOnlyAndPostAlways)
{
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> error; // the HTTP layer's text; nothing on success
    };
    // 201 counts as success at this level, although a service call refuses it (see the 201 row in
    // SdkSandboxTest). The empty 500 body separates "present but empty" from "absent": Post must
    // report "" there, and Get nothing.
    const std::vector<Case> cases = {
        {200, R"({"ok":true})", std::nullopt},
        {201, "created", std::nullopt},
        {404, R"({"error":"missing"})", "HTTP/1.1 404 Not Found"},
        {500, "", "HTTP/1.1 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Answer(c.status, c.body);
        Response got = Value(RestClient::Get(server.Url("/get"), std::vector<RequestHeader>{{"X-Probe", "g"}}));
        EXPECT_EQ(got.StatusCode, c.status);
        EXPECT_EQ(got.Error, c.error);
        // Get drops the body once there is an error. For the 404, the server sends
        // {"error":"missing"} to both calls, yet Get's Data is nullopt while Post's Data holds
        // that text.
        EXPECT_EQ(got.Data, c.error ? std::nullopt : std::optional<std::string>(c.body));

        Response posted = Value(RestClient::Post(server.Url("/post"), "{}"));
        EXPECT_EQ(posted.StatusCode, c.status);
        EXPECT_EQ(posted.Error, c.error);
        EXPECT_EQ(posted.Data, c.body);
    }

    std::vector<RecordedRequest> requests = server.Requests();
    // Each pass sends one GET and then one POST, so four cases make eight requests, and indexes 0
    // and 1 are the pair from the 200 case.
    ASSERT_EQ(requests.size(), 2 * cases.size());
    const RecordedRequest& get = requests[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.Header("X-Probe"), "g");
    // Get adds neither the JSON types nor the analytics headers; only the caller's own header is
    // expected beside what the HTTP layer sends.
    EXPECT_FALSE(Has(get, "Content-Type"));
    EXPECT_FALSE(Has(get, "Accept"));
    for (const std::string& name : ANALYTICS) EXPECT_FALSE(Has(get, name)) << name;
    const RecordedRequest& post = requests[1];
    for (const std::string& name : ANALYTICS) EXPECT_TRUE(Has(post, name)) << name;
}

TEST_F(SdkRestClient, RefusedConnectionIsAResponseNotAFailure)
{
    ClosedPort closed;
    Response got = Value(RestClient::Get(closed.Url("/x")));
    // With no HTTP answer the task still completes: status 0 marks the failed transfer and Error
    // carries the reason. Only its presence is checked, not its wording.
    EXPECT_EQ(got.StatusCode, 0);
    EXPECT_TRUE(got.Error && !got.Error->empty());
    EXPECT_EQ(got.Data, std::nullopt);

    Response posted = Value(RestClient::Post(closed.Url("/x"), "{}"));
    EXPECT_EQ(posted.StatusCode, 0);
    EXPECT_TRUE(posted.Error && !posted.Error->empty());
    // Post reports an empty string where Get reports no value, so code that tests Data for
    // presence cannot treat the two alike.
    EXPECT_EQ(posted.Data, "");
}

// A "200" head is no answer when the body never arrives whole: the peer hangs up short of its
// Content-Length, or goes quiet past the idle limit. The Response says status 0 with the HTTP
// layer's reason, so a service call fails with TovraRequestError instead of printing the half
// record as a result (or misfiling it as the server's unreadable answer).
TEST_F(SdkRestClient, AnAnswerBrokenOffAfterA200HeadIsStatusZero)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n";
    const std::string whole = R"({"url":"https://p/1","id":"c1"})"; // a complete object, 69 bytes short
    struct Case {
        const char* name;
        RawCaptureServer::AfterResponse after;
        std::string body;
        std::string reason;
    };
    // The reasons follow from the announced length of 100. The whole object is 31 bytes, leaving
    // 69, and its first 12 bytes leave 88. The last case delivers all 31 bytes too, but the peer
    // keeps the connection open, so only the idle limit ends it.
    const Case cases[] = {
        {"a complete object, then the peer hangs up", RawCaptureServer::AfterResponse::Close, whole,
         "transfer closed with 69 bytes remaining to read"},
        {"half an object, then the peer hangs up", RawCaptureServer::AfterResponse::Close, whole.substr(0, 12),
         "transfer closed with 88 bytes remaining to read"},
        {"a complete object, then silence past the idle limit", RawCaptureServer::AfterResponse::Stall, whole,
         "Idle limit reached: nothing was received or sent for 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tovra::Engine::Settings settings = BackendSettings();
        // One second keeps the stalled case short, and it is the figure quoted in that case's
        // expected reason.
        settings.Set("http.idle_timeout_s", "1");
        {
            // The peer must exist before Restart, because its address goes into the settings the
            // engine starts with. The inner scope destroys this peer before the service call below
            // gets one of its own.
            RawCaptureServer peer(head + c.body, c.after);
            settings.Set("api.root_url_test", peer.Url(""));
            Restart(settings);
            Response posted = Value(RestClient::Post(peer.Url("/x"), "{}"));
            EXPECT_EQ(posted.StatusCode, 0);
            EXPECT_EQ(posted.Data, "") << "no half record passes for the server's word";
            ASSERT_TRUE(posted.Error);
            EXPECT_NE(posted.Error->find(c.reason), std::string::npos) << *posted.Error;
        }
        RawCaptureServer peer(head + c.body, c.after);
        settings.Set("api.root_url_test", peer.Url(""));
        Restart(settings);
        // The same broken answer seen through a service call, which finds its host through the API
        // root set above. Status 0 becomes Code 0, and the empty body becomes an empty Message, so
        // what() ends right after "Message: ". The cause is found only in TransportError.
        auto error
            = Failure<Exceptions::TovraRequestError>(TovraCheckout::CreateCheckoutLink("u", "e", "s", {"a", "1", 1, "i", "n", "d"}, "k"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, 0);
        EXPECT_STREQ(error->what(), "[TOVRA] Error - Code: 0, Message: ");
        ASSERT_TRUE(error->TransportError);
        EXPECT_NE(error->TransportError->find(c.reason), std::string::npos) << *error->TransportError;
    }
}

TEST_F(SdkRestClient, RequestsThatCannotStartFailTheTask)
{
    // An absent body is refused, while an empty JSON object is accepted elsewhere in these tests.
    // The exception arrives through the returned task, which Failure unpacks, not from the call
    // itself.
    auto absentBody = Failure<std::invalid_argument>(RestClient::Post(server.Url("/p"), std::nullopt));
    ASSERT_TRUE(absentBody);
    EXPECT_STREQ(absentBody->what(), "RestClient::Post: the request body is required (JSON text)");

    // Text that is no URL and a scheme other than HTTP both fail the task with HttpError. A
    // refused connection differs: that request could start, so it ends as a Response with status
    // 0.
    EXPECT_TRUE(Failure<Tovra::Engine::HttpError>(RestClient::Post("not a url", "{}")));
    EXPECT_TRUE(Failure<Tovra::Engine::HttpError>(RestClient::Get("ftp://127.0.0.1/file")));
    // A caller's header that cannot be sent is the caller's error, not an analytics one.
    EXPECT_TRUE(Failure<Tovra::Engine::HttpError>(
        RestClient::Post(server.Url("/p"), "{}", std::vector<RequestHeader>{{"X-Bad", "a\r\nInjected: 1"}})));
    // Refusal must come before anything is sent, and it must leave no request counted as active in
    // the HTTP client.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 0u);
}

TEST_F(SdkRestClient, AnalyticsFailureSkipsTheRestAndTheRequestStillGoes)
{
    struct Case {
        const char* name;
        std::function<void()> breakDevice;
        std::string logLine;
        std::size_t headersSent; // how many analytics headers precede the failure
    };
    // The device model is at index 6 of ANALYTICS, so the six headers before it are already set
    // when its line break is rejected. With unreadable facts only the SDK version at index 0 gets
    // through, as the device facts are needed from the platform header on.
    const std::vector<Case> cases = {
        {"unsendable device model", [this] { engine().GetDevice().deviceModel = "Pixel\n8"; },
         "[TOVRA] Skipping analytics headers, error: HttpRequest::SetHeader: the value of header "
         "'x-tovra-orvel-device-model' contains a line break or NUL byte",
         6},
        {"unreadable device facts",
         [this] {
             Tovra::Engine::Settings settings = BackendSettings();
             settings.Set("device.type", "Toaster");
             // Unlike the fixture's constructor, this does not call GetDevice after Restart. The
             // bad type therefore surfaces inside Post, where it is logged, and not here in the
             // setup.
             Restart(settings);
         },
         "[TOVRA] Skipping analytics headers, error: Setting 'device.type' must be one of Unknown, Handheld, Console or "
         "Desktop",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakDevice();
        // The server outlives each Restart and keeps the requests of earlier cases, so the check
        // below counts from here.
        std::size_t before = server.Requests().size();
        // Created after breakDevice, so lines logged by a Restart in there stay out of the exact
        // comparison below.
        LogCapture log;
        Response response = Value(RestClient::Post(server.Url("/p"), R"({"n":1})"));
        EXPECT_EQ(response.StatusCode, 200);
        // Comparing the full list means the failure is logged once, as Info, and nothing else is
        // logged at that level.
        EXPECT_EQ(log.Lines(LogLevel::Info), std::vector<std::string>{c.logLine});
        EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
        EXPECT_TRUE(log.Lines(LogLevel::Error).empty());

        std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& request = requests.back();
        EXPECT_EQ(request.body, R"({"n":1})");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        // The headers sent must be an unbroken run from the start of the list: with headersSent 6,
        // indexes 0 to 5 are present and 6 to 8 absent, even though the facts behind the last two
        // are fine.
        for (std::size_t i = 0; i < ANALYTICS.size(); ++i) EXPECT_EQ(Has(request, ANALYTICS[i]), i < c.headersSent) << ANALYTICS[i];
    }
}

TEST_F(SdkRestClient, ACallInFlightWhenTheEngineGoesAwayIsReleasedAndCompletesNobody)
{
    // This server's handler blocks until released, which keeps the call in flight for as long as
    // the test needs.
    Tovra::Testing::LoopbackServer holding;
    holding.Post(R"(/.*)", [&holding](const httplib::Request&, httplib::Response& res) {
        holding.HoldUntilReleased();
        res.set_content("{}", "application/json");
    });
    Tovra::Engine::Settings settings = BackendSettings();
    settings.Set("api.root_url_test", holding.Url(""));
    Restart(settings);

    // Only IsDone is watched: a Then callback holds its task's state, so on a task that never
    // completes it would keep that state alive.
    auto task = TovraCheckout::CreateCheckoutLink("u", "e", "s", {"a", "1", 1, "i", "n", "d"}, "k");
    // Waiting until the handler holds the request proves it has left the engine. Restarting sooner
    // could end a call that was never sent.
    ASSERT_TRUE(PumpFramesUntil([&] { return holding.HeldCount() == 1; }));
    EXPECT_GT(engine().GetTaskRegistry().Count(), 0u);
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 1u);

    Restart(BackendSettings()); // the old engine destroys the call's frames, and with them the request
    // Released only after the restart, so the answer cannot complete the task first. Without the
    // release the handler would stay blocked.
    holding.ReleaseHeld();
    // A few frames give a wrongly delivered late answer the chance to show up before IsDone is
    // checked.
    Step(3);
    EXPECT_FALSE(task.IsDone()); // and ASan sees neither the frames nor the request leak
}
