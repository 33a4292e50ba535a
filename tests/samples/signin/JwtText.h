#pragma once

#include <tovra/engine/crypto/Crypto.h>

#include <string>

namespace Tovra::Testing {

/// An unsigned-looking JWT around a payload text: header.payload.signature, each part base64url.
inline std::string MakeJwt(const std::string& payloadJson)
{
    using Engine::Crypto;
    return Crypto::Base64UrlEncode(Crypto::BytesOf(R"({"alg":"HS256","typ":"JWT"})")) + "."
        + Crypto::Base64UrlEncode(Crypto::BytesOf(payloadJson)) + ".c2lnbmF0dXJl";
}

} // namespace Tovra::Testing
