#pragma once

#include <filesystem>

namespace Tovra::Testing {

/// A private test CA and a server certificate for 127.0.0.1 it signed, written as PEM files
/// into a folder the caller owns (a TempDir), for HTTPS tests against a LoopbackServer.
class TestCertificates {
public:
    /// Writes ca.pem, server.pem and server.key into folder. Throws std::runtime_error on failure.
    explicit TestCertificates(const std::filesystem::path& folder);

    /// Paths of the written files (inside the caller's folder).
    const std::filesystem::path& CaFile() const { return caFile; }
    const std::filesystem::path& ServerCertFile() const { return serverCertFile; }
    const std::filesystem::path& ServerKeyFile() const { return serverKeyFile; }

private:
    std::filesystem::path caFile;
    std::filesystem::path serverCertFile;
    std::filesystem::path serverKeyFile;
};

} // namespace Tovra::Testing
