#include "storage/TemporaryFile.h"

#include <tovra/engine/storage/StorageError.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovra::Engine {

namespace {

constexpr std::string_view SUFFIX = ".tmp-";
constexpr std::size_t RANDOM_CHARACTERS = 6; // what mkostemp fills in
// Each retry means a cleaner removed the file in the instant before it was locked; this many in
// a row does not happen by chance.
constexpr int MAX_ATTEMPTS = 16;

[[noreturn]] void FailOn(std::string_view action, const std::filesystem::path& target, int error)
{
    throw StorageError("Cannot " + std::string(action) + " " + target.string() + ": " + std::strerror(error));
}

bool IsTemporaryName(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + RANDOM_CHARACTERS || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

int LockExclusive(int fd, int flags)
{
    int rc;
    do rc = ::flock(fd, LOCK_EX | flags);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

} // namespace

TemporaryFile::TemporaryFile(std::filesystem::path targetFile)
    : target(std::move(targetFile))
{
    const std::string pattern = target.string() + std::string(SUFFIX) + std::string(RANDOM_CHARACTERS, 'X');
    for (int attempt = 1;; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) FailOn("create a temporary file to write", target, errno);
        path = name.data();
        // A file system without flock leaves the file unlocked; RemoveStale cannot lock it
        // there either, so it is never taken from under this write.
        int locked = LockExclusive(fd, 0);
        struct stat info {};
        if (locked == 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0) {
            // A cleaner took the file between its creation and the lock: start again.
            ::close(fd);
            fd = -1;
            if (attempt == MAX_ATTEMPTS) FailOn("create a temporary file to write", target, EAGAIN);
            continue;
        }
        break;
    }
    if (::fchmod(fd, 0600) != 0) { // exactly 0600, whatever the umask
        int error = errno;
        ::unlink(path.c_str());
        ::close(fd);
        FailOn("create a temporary file to write", target, error);
    }
}

TemporaryFile::~TemporaryFile()
{
    // Removed while still locked, so no cleaner can mistake it for a stale one first. Close is
    // not checked: the bytes that matter were flushed by fsync, or the file is being dropped.
    if (!renamed) ::unlink(path.c_str());
    ::close(fd);
}

void TemporaryFile::WriteAndSync(std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailOn("write", target, errno);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) FailOn("flush", target, errno);
}

void TemporaryFile::RenameOverTarget()
{
    if (::rename(path.c_str(), target.c_str()) != 0) FailOn("replace", target, errno);
    renamed = true;
}

bool TemporaryFile::LinkAsTarget()
{
    if (::link(path.c_str(), target.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    FailOn("create", target, errno);
}

std::size_t TemporaryFile::RemoveStale(const std::filesystem::path& target)
{
    const std::string prefix = target.filename().string() + std::string(SUFFIX);
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsTemporaryName(it->path().filename().native(), prefix)) candidates.push_back(it->path());

    std::size_t removed = 0;
    for (const auto& candidate : candidates) {
        // Non-blocking open: a FIFO of that name must not hang the store's load.
        int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {
        }, named{};
        // Only a regular file that no writer holds, and still the one under that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && LockExclusive(fd, LOCK_NB) == 0 && ::lstat(candidate.c_str(), &named) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(candidate.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace Tovra::Engine
