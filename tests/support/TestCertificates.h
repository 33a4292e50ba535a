#pragma once

#include <filesystem>

namespace Tovra::Testing {

/// A throw-away test CA and a server certificate for 127.0.0.1 it signed (EC P-256 keys, valid
/// for one day), made afresh by the `openssl` program and written as PEM files into a folder the
/// caller owns (a TempDir), for HTTPS tests against loopback servers.
class TestCertificates {
public:
    /// Runs openssl to write ca.pem, server.pem and server.key (and its working files) into
    /// folder, made first if it does not exist. Throws std::runtime_error naming the step, with openssl's own complaint, when
    /// openssl is missing or fails.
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
