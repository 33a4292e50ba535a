#include "net/HttpTransfer.h"

#include <string_view>

// The request's own headers (an HttpHeaderBlock, checked as they are set) and the list libcurl
// reads, which points into the block's lines.

namespace Tovra::Engine {

namespace {

// Lines libcurl reads but never writes, in buffers it may point into: "Name:" with nothing after
// it tells libcurl to leave out a header it would add itself.
char NO_EXPECT[] = "Expect:";
char NO_ACCEPT[] = "Accept:";
char NO_CONTENT_TYPE[] = "Content-Type:";
char FORM_CONTENT_TYPE[] = "Content-Type: application/x-www-form-urlencoded";

} // namespace

void HttpTransfer::SetHeader(std::string_view name, std::string_view value)
{
    RequireIdle("SetHeader");
    headers.own.Add(name, value, "HttpRequest::SetHeader");
}

void HttpTransfer::SetHeaders(const HttpHeaderBlock& block)
{
    RequireIdle("SetHeaders");
    headers.own.AddAll(block);
}

void HttpTransfer::BuildHeaderList()
{
    // A request carries what its caller set and what HTTP needs (Host, the body's framing):
    // no "Expect: 100-continue", and no "Accept: */*" of libcurl's own.
    headers.list.clear();
    HttpHeaderBlock& own = headers.own;
    headers.list.reserve(own.Size() + 3);
    auto append = [this](char* line) { headers.list.push_back(curl_slist{line, nullptr}); };
    append(NO_EXPECT);
    if (!own.Has("Accept")) append(NO_ACCEPT);
    bool callerContentType = own.Has("Content-Type");
    if (method == HttpMethod::Post && !callerContentType && !bodyIsForm) append(NO_CONTENT_TYPE);
    for (std::size_t i = 0; i < own.Size(); ++i) append(own.Line(i));
    if (bodyIsForm && !callerContentType) append(FORM_CONTENT_TYPE);
    for (std::size_t i = 0; i + 1 < headers.list.size(); ++i) headers.list[i].next = &headers.list[i + 1];
}

} // namespace Tovra::Engine
