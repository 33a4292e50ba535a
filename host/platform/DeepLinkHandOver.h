#pragma once

#include "platform/InstanceFile.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace Tovra::Host {

/// `tovra-demo --deep-link URL` while another tovra-demo runs: the URL goes to the running one,
/// the way an operating system hands a link to an app that is already open. The instance file in
/// the data folder gives the port and the token. Whatever listens on that port first has to
/// prove it holds the token (InstanceProof, on GET /instance); only then is the URL POSTed to
/// 127.0.0.1:PORT/input as {"type":"deeplink","url":...} with the token in
/// PreviewServer::TOKEN_HEADER, on the same connection. Nothing here logs the URL or the token.
class DeepLinkHandOver {
public:
    enum class Outcome {
        Delivered,  ///< the running instance took it
        NoInstance, ///< no instance file, or nobody at its port proves to hold its token (stale)
        Refused,    ///< the instance proved itself but did not take the link (a bad link, a full hand-over)
    };
    struct Result {
        Outcome outcome = Outcome::NoInstance;
        std::string message; ///< why, for Refused
    };

    DeepLinkHandOver() = delete;

    /// Whether a running tovra-demo answers for `instance`: it proves that it holds the token,
    /// which is never sent.
    static bool Answers(const InstanceFile::Contents& instance, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    /// Hands url to the instance named by the instance file in `folder`.
    static Result Send(const std::filesystem::path& folder, const std::string& url,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
};

} // namespace Tovra::Host
