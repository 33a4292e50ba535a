/*
 * Runs the loopback Flagsmith behind the card tests and hands out a card whose fetch has ended.
 * The handler runs on the server's threads while tests change the answer from their own, so
 * status, body and hold share one mutex.
 */
#include "popup/PayCardFixture.h"

#include <chrono>

namespace Tovra::Testing {

PayCardFixture::PayCardFixture()
{
    server.Post("/api/v1/identities/", [this](const httplib::Request&, httplib::Response& response) {
        int answerStatus;
        std::string answerBody;
        bool holdAnswer;
        {
            // Copied under the lock and released before any waiting: holding the mutex during a
            // held answer would block Answer() and HoldAnswers(). A held request therefore keeps
            // the answer that was set when it arrived.
            std::lock_guard lock(mutex);
            answerStatus = status;
            answerBody = body;
            holdAnswer = hold;
        }
        if (holdAnswer) server.HoldUntilReleased();
        response.status = answerStatus;
        response.set_content(answerBody, "application/json");
    });
    engine().GetSettings().Set("flagsmith.host", server.Url(""));
    engine().GetSettings().Set("flagsmith.api_key", API_KEY);
    // Detected up front, so a LogCapture a test makes sees only the card's lines.
    engine().GetDevice();
}

void PayCardFixture::Answer(int newStatus, std::string newBody)
{
    std::lock_guard lock(mutex);
    status = newStatus;
    body = std::move(newBody);
}

void PayCardFixture::HoldAnswers()
{
    std::lock_guard lock(mutex);
    hold = true;
}

TovraPopup::TovraPayCard& PayCardFixture::ReadyCard()
{
    auto& card = TovraPopup::TovraPayCard::Instance();
    // EXPECT, because gtest's ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(PumpFramesUntil([&] { return card.FlagsmithConfigLoaded(); }, std::chrono::seconds(10)));
    return card;
}

} // namespace Tovra::Testing
