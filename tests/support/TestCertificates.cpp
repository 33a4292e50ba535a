/*
 * Builds a CA and a server certificate signed by it, by running the openssl program three times as
 * a child process. The constructor writes one config file, finds openssl on PATH, then makes the
 * self-signed CA, the server's key and signing request, and last the server certificate. The order
 * matters, because the signing step reads what the two before it wrote. A failure at any point
 * throws and leaves the files written so far in the folder.
 */
#include "support/TestCertificates.h"

#include "support/ChildProcess.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Testing {

namespace {

using namespace std::chrono_literals;

// The extensions live in a file of our own, so the result does not depend on the machine's
// openssl.cnf. The CA may only sign; the server certificate names 127.0.0.1 and nothing else,
// so reaching the same server under any other name must fail host verification.
constexpr const char* OPENSSL_CONFIG = R"([req]
distinguished_name = subject
prompt = no
[subject]
[ca]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// posix_spawn takes a path, not a name: look openssl up the way a shell would.
std::filesystem::path FindOpenssl()
{
    const char* path = std::getenv("PATH");
    // Only an unset PATH gets the fallback; one that is set but empty skips the loop and throws.
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        auto end = folders.find(':');
        // With "/a:/b", the first pass tries /a/openssl and leaves "/b"; the second finds no
        // colon, so substr takes the rest and the loop then ends.
        std::filesystem::path candidate = std::filesystem::path(folders.substr(0, end)) / "openssl";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    }
    throw std::runtime_error("TestCertificates: the openssl program is not on PATH (Debian package openssl; ./tovra installs it)");
}

void RunOpenssl(const std::filesystem::path& openssl, const char* step, std::vector<std::string> arguments)
{
    ChildProcess child(openssl.string(), std::move(arguments));
    auto status = child.Wait(30s);
    // A status without a value (the wait ran out) does not equal 0, so it reaches the throw below
    // along with nonzero exits.
    if (status == 0) return;
    std::string why = status ? "exited with " + std::to_string(*status) : std::string("did not finish within 30 s");
    throw std::runtime_error(std::string("TestCertificates: openssl could not ") + step + " (" + why + "): " + child.Errors());
}

} // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder)
    : caFile(folder / "ca.pem")
    , serverCertFile(folder / "server.pem")
    , serverKeyFile(folder / "server.key")
{
    std::filesystem::create_directories(folder);
    auto config = folder / "openssl.cnf";
    auto caKey = folder / "ca.key";
    auto request = folder / "server.csr";
    {
        // The inner scope closes the file before openssl reads it.
        std::ofstream out(config, std::ios::binary);
        out << OPENSSL_CONFIG;
        if (!out.flush()) throw std::runtime_error("TestCertificates: cannot write " + config.string());
    }

    auto openssl = FindOpenssl();
    // -nodes leaves the key unencrypted, so openssl never stops to ask for a passphrase.
    RunOpenssl(
        openssl, "make the CA",
        {"req",          "-x509", "-new",          "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",  "-keyout",
         caKey.string(), "-out",  caFile.string(), "-days",   "1",  "-subj",    "/CN=Tovra Test CA",       "-config", config.string(),
         "-extensions",  "ca"});
    RunOpenssl(openssl, "make the server's key and request",
               {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", serverKeyFile.string(), "-out",
                request.string(), "-subj", "/CN=127.0.0.1", "-config", config.string()});
    // The [server] extensions are applied here, at signing; the request itself carries none.
    RunOpenssl(openssl, "sign the server certificate",
               {"x509", "-req", "-in", request.string(), "-CA", caFile.string(), "-CAkey", caKey.string(), "-days", "1", "-extfile",
                config.string(), "-extensions", "server", "-out", serverCertFile.string()});
}

} // namespace Tovra::Testing
