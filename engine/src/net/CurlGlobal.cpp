#include "net/CurlGlobal.h"

#include <tovra/engine/net/HttpError.h>

#include <curl/curl.h>

#include <string>

namespace Tovra::Engine {

void CurlGlobal::Ensure()
{
    // A function-local static is initialised exactly once even with racing callers.
    static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (status != CURLE_OK) throw HttpError(std::string("libcurl could not start: ") + curl_easy_strerror(status));
}

} // namespace Tovra::Engine
