#include "platform/BrowserLaunchPage.h"

#include <tovra/engine/net/Url.h>
#include <tovra/engine/storage/AtomicFile.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <system_error>

namespace Tovra::Host {

namespace {

std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The page moves on at once without leaving itself in the history; the refresh and the link
// serve a browser that runs no script.
std::string Page(const std::string& address)
{
    std::string attribute = HtmlEscaped(address);
    // As a JSON string inside a script: "</" must not end the script element.
    std::string literal = nlohmann::json(address).dump();
    for (std::size_t at = literal.find("</"); at != std::string::npos; at = literal.find("</", at)) literal.replace(at, 2, "<\\/");
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url="
        + attribute + "\">\n<title>Tovra preview</title>\n<script>location.replace(" + literal + ");</script></head>\n<body><p><a href=\""
        + attribute + "\">Open the Tovra preview</a></p></body></html>\n";
}

} // namespace

BrowserLaunchPage::BrowserLaunchPage(const std::filesystem::path& folder, const std::string& address)
    : file(std::filesystem::absolute(folder) / FILE_NAME)
{
    Engine::AtomicFile::Write(file, Page(address));
}

BrowserLaunchPage::~BrowserLaunchPage()
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::string BrowserLaunchPage::Url() const
{
    std::string url = "file://";
    for (const auto& part : file.relative_path()) url += "/" + Engine::Url::Escape(part.string());
    return url;
}

} // namespace Tovra::Host
