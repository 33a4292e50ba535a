/*
 * Replaces whole files so that a reader finds either the old content or the new, and reads them
 * back up to a size limit. A write creates the folder, fills and syncs a temporary file, renames
 * it over the target, then syncs the folder so the rename reaches the disk too; the guarantee
 * rests on that order. Failed system calls surface as StorageError, except that reading an absent
 * file gives an empty optional.
 */
#include <tovra/engine/storage/AtomicFile.h>
#include <tovra/engine/storage/StorageError.h>

#include "storage/TemporaryFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovra::Engine {

namespace {

[[noreturn]] void Fail(std::string_view action, const std::filesystem::path& file, int error)
{
    throw StorageError("Cannot " + std::string(action) + " " + file.string() + ": " + std::strerror(error));
}

std::filesystem::path ContainingFolder(const std::filesystem::path& file)
{
    // A bare name such as "save.json" has an empty parent, which open and stat would refuse, so it
    // becomes ".".
    auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

void AtomicFile::Write(const std::filesystem::path& file, std::string_view bytes) { Write(file, bytes, {}); }

void AtomicFile::Write(const std::filesystem::path& file, std::string_view bytes, const std::function<void()>& beforeReplace)
{
    // A path such as "saves/" ends in no file name, so there is nothing to rename onto.
    if (file.filename().empty()) throw StorageError("Cannot write " + file.string() + ": not a file name");
    const auto folder = ContainingFolder(file);
    try {
        CreateFolders(folder);
    } catch (const StorageError& e) {
        throw StorageError("Cannot write " + file.string() + ": " + e.what());
    }

    {
        TemporaryFile temp(file);
        temp.WriteAndSync(bytes);
        // Runs once the new bytes are synced but before the target changes; if it throws, the
        // rename is not reached and the old content stays.
        if (beforeReplace) beforeReplace();
        temp.RenameOverTarget();
    }
    try {
        // The target already holds the new content here, so a failure does not mean that the old
        // file is still in place.
        SyncFolder(folder);
    } catch (const StorageError& e) {
        throw StorageError("Wrote " + file.string() + " but it may not survive a power cut: " + e.what());
    }
}

std::size_t AtomicFile::RemoveLeftovers(const std::filesystem::path& file) { return TemporaryFile::RemoveStale(file); }

std::optional<std::string> AtomicFile::Read(const std::filesystem::path& file, std::size_t maxBytes)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt; // no such file, or no such folder
        Fail("read", file, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    std::string content;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("read", file, errno);
        if (n == 0) break;
        // Checked before appending, so content never outgrows maxBytes; a file of exactly maxBytes
        // is accepted.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes)
            throw StorageError("Cannot read " + file.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

void AtomicFile::CreateFolders(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;

    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // For "/a/b/" the root and the empty last part are skipped, leaving mkdir for /a and then
        // /a/b.
        if (part.empty() || part == partial.root_path() || part == "." || part == "..") continue;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            ::chmod(partial.c_str(), 0700); // exactly 0700, whatever the umask
            continue;
        }
        int error = errno;
        if (error != EEXIST) Fail("create folder", partial, error);
        // EEXIST also covers a plain file of that name; stat follows links, so a link to a folder
        // passes.
        if (::stat(partial.c_str(), &info) != 0) Fail("create folder", partial, errno);
        if (!S_ISDIR(info.st_mode)) Fail("create folder", partial, ENOTDIR);
    }
}

void AtomicFile::SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("open folder", folder, errno);
    int rc = ::fsync(fd);
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; the rename is then as durable as it gets.
    if (rc != 0 && error != EINVAL && error != ENOTSUP) Fail("flush folder", folder, error);
}

} // namespace Tovra::Engine
