/*
 * Stores the signing key and the refresh grants as two files in one folder. Reading is lenient: a
 * missing or malformed file counts as nothing kept, which makes SigningKey create a key and
 * RefreshGrants return an empty map. Writing is strict: both files go through WriteWhole, which
 * throws when the new content cannot be put in place.
 */
#include "SandboxState.h"

#include "Codec.h"

#include <tovra/thirdparty/NlohmannJson.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovra::Sandbox {

namespace {

constexpr const char* KEY_FILE = "signing-key";
constexpr const char* GRANTS_FILE = "refresh-grants.json";

// A file that cannot be opened reads as an empty string, which the callers treat like an absent
// one.
std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes its reason from errno, so it must be called before any other system call can change it.
std::runtime_error Failure(const std::string& what, const std::filesystem::path& path)
{
    return std::runtime_error("tovra-sandbox: cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

} // namespace

SandboxState::SandboxState(std::filesystem::path folder)
    : folder(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(this->folder, error);
    if (error) throw std::runtime_error("tovra-sandbox: cannot make the state folder " + this->folder.string() + ": " + error.message());
    // Done on every start, so a folder that already existed with wider permissions is narrowed
    // too.
    if (::chmod(this->folder.c_str(), 0700) != 0) throw Failure("protect the state folder", this->folder);
}

std::string SandboxState::SigningKey() const
{
    // A key is reused only if it has at least 43 characters of the URL-safe alphabet: 32 bytes are
    // 256 bits, at 6 bits a character, without padding.
    std::string kept = ReadAll(folder / KEY_FILE);
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    // 32 random bytes in URL-safe base64, as the sandbox makes them.
    if (kept.size() >= 43 && kept.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos)
        return kept;
    std::string key = Codec::RandomBase64Url(32);
    WriteWhole(folder / KEY_FILE, key + "\n");
    return key;
}

std::map<std::string, SignInSession> SandboxState::RefreshGrants() const
{
    std::map<std::string, SignInSession> grants;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // ends in the empty map.
    auto document = nlohmann::json::parse(ReadAll(folder / GRANTS_FILE), nullptr, false);
    if (!document.is_object()) return grants;
    for (const auto& [hash, grant] : document.items()) {
        if (!grant.is_object()) continue;
        SignInSession session;
        session.subject = grant.value("sub", "");
        session.email = grant.value("email", "");
        session.name = grant.value("name", "");
        session.scope = grant.value("scope", "");
        session.authTime = grant.value("auth_time", 0LL);
        // A grant without a subject is dropped, and the others still load.
        if (!session.subject.empty()) grants.emplace(hash, std::move(session));
    }
    return grants;
}

void SandboxState::KeepRefreshGrants(const std::map<std::string, SignInSession>& grants) const
{
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [hash, session] : grants)
        document[hash] = {{"sub", session.subject},
                          {"email", session.email},
                          {"name", session.name},
                          {"scope", session.scope},
                          {"auth_time", session.authTime}};
    // Text that is not valid UTF-8 would make dump() throw; the replace handler writes a
    // substitute character instead.
    WriteWhole(folder / GRANTS_FILE, document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// The temporary name is fixed ("signing-key.new" for "signing-key"), so writers of one file must
// take turns; SignInBook does so by saving under its mutex.
void SandboxState::WriteWhole(const std::filesystem::path& file, const std::string& text) const
{
    std::filesystem::path part = file;
    part += ".new";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure("write", part);
    std::size_t written = 0;
    while (written < text.size()) {
        // One write may take only part of the text: if 60 of 100 bytes go out, the next pass sends
        // the remaining 40 from offset 60.
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Built before close and unlink, which could overwrite errno.
            auto failure = Failure("write", part);
            ::close(fd);
            ::unlink(part.c_str());
            throw failure;
        }
        written += static_cast<std::size_t>(n);
    }
    // The mode given to open counts only for a file it creates, so a leftover ".new" file needs
    // fchmod. The flush comes before the rename, so the final name does not point at data still
    // unwritten.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        auto failure = Failure("write", part);
        ::close(fd);
        ::unlink(part.c_str());
        throw failure;
    }
    ::close(fd);
    if (::rename(part.c_str(), file.c_str()) != 0) {
        auto failure = Failure("replace", file);
        ::unlink(part.c_str());
        throw failure;
    }
    // The rename itself reaches the disk with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, as the new file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace Tovra::Sandbox
