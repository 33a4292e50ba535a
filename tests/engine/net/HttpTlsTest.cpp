#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using Tovra::Testing::TempDir;
using Tovra::Testing::TestCertificates;
using namespace std::chrono_literals;

namespace {

class HttpTls : public ::testing::Test {
protected:
    HttpTls()
    {
        server.Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("sealed", "text/plain"); });
    }

    // The outcome of one GET on a fresh client with these options.
    std::pair<HttpResult, std::string> Fetch(const std::string& url, HttpClientOptions options)
    {
        HttpClient client(std::move(options));
        HttpRequest request(client, HttpMethod::Get, url);
        request.Send();
        if (!PumpUntil(
                client, [&] { return request.IsDone(); }, 10s))
            return {HttpResult::InProgress, "never finished"};
        return {request.Result(), request.Result() == HttpResult::Success ? request.Body() : request.Error()};
    }

    TempDir folder;
    TestCertificates certificates{folder.Path()};
    LoopbackServer server{
        {.threads = 4, .certFile = certificates.ServerCertFile().string(), .keyFile = certificates.ServerKeyFile().string()}};
};

} // namespace

TEST_F(HttpTls, VerifiesPeerAndHostAgainstTheConfiguredBundle)
{
    HttpClientOptions trusting;
    trusting.caBundle = certificates.CaFile().string();

    auto [result, text] = Fetch(server.Url("/secure"), trusting);
    EXPECT_EQ(result, HttpResult::Success) << text;
    EXPECT_EQ(text, "sealed");

    std::tie(result, text) = Fetch(server.Url("/secure"), {});
    EXPECT_EQ(result, HttpResult::ConnectionError) << "a private CA must not be trusted by default: " << text;
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;

    // The certificate names 127.0.0.1 only: the same server under another name must be refused.
    std::tie(result, text) = Fetch("https://localhost:" + std::to_string(server.Port()) + "/secure", trusting);
    EXPECT_EQ(result, HttpResult::ConnectionError) << text;
    EXPECT_NE(text.find("localhost"), std::string::npos) << text;

    HttpClientOptions missing;
    missing.caBundle = (folder / "absent.pem").string();
    std::tie(result, text) = Fetch(server.Url("/secure"), missing);
    EXPECT_EQ(result, HttpResult::ConnectionError) << text;
    EXPECT_NE(text.find("absent.pem"), std::string::npos) << text;
}
