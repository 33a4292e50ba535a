#include <tovra/engine/storage/FileKeyProvider.h>

#include <tovra/engine/storage/AtomicFile.h>
#include <tovra/engine/storage/StorageError.h>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovra::Engine {

namespace {

// Large enough to report a wrong-sized file by its real size, small enough to never matter.
constexpr std::size_t MAX_KEY_FILE_BYTES = 1 << 20;

std::optional<SecretKey> ReadKey(const std::filesystem::path& keyFile)
{
    auto content = AtomicFile::Read(keyFile, MAX_KEY_FILE_BYTES);
    if (!content) return std::nullopt;
    // Left by a start killed while creating the key: nothing can have been sealed with it.
    if (content->empty()) {
        ::unlink(keyFile.c_str());
        return std::nullopt;
    }
    struct Wipe {
        std::string& text;
        ~Wipe() { sodium_memzero(text.data(), text.size()); }
    } wipe{*content};
    if (content->size() != SecretKey::SIZE)
        throw StorageError("Key file " + keyFile.string() + " holds " + std::to_string(content->size()) +
                           " bytes, not " + std::to_string(SecretKey::SIZE) +
                           "; it is left untouched, since replacing it would make every stored secret unreadable");
    return SecretKey({reinterpret_cast<const std::uint8_t*>(content->data()), content->size()});
}

[[noreturn]] void Fail(const std::filesystem::path& keyFile, int error)
{
    throw StorageError("Cannot create key file " + keyFile.string() + ": " + std::strerror(error));
}

} // namespace

FileKeyProvider::FileKeyProvider(std::filesystem::path keyFile)
    : keyFile(std::move(keyFile))
{
}

SecretKey FileKeyProvider::Key()
{
    if (auto existing = ReadKey(keyFile)) return std::move(*existing);

    const auto folder = keyFile.parent_path().empty() ? std::filesystem::path(".") : keyFile.parent_path();
    AtomicFile::CreateFolders(folder);
    // Written whole to a file of its own first and linked into place at once, so a kill at any
    // point leaves either no key file or a complete one.
    std::string pattern = keyFile.string() + ".tmp-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) Fail(keyFile, errno);

    SecretKey key = SecretKey::Generate();
    auto bytes = key.Bytes();
    int error = 0;
    if (::fchmod(fd, 0600) != 0) error = errno; // exactly 0600, whatever the umask
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        else done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.data());
        Fail(keyFile, error);
    }
    // link() never replaces: another process that created the key first wins, and we read theirs.
    if (::link(temporary.data(), keyFile.c_str()) != 0) {
        int linkError = errno;
        ::unlink(temporary.data());
        if (linkError == EEXIST)
            if (auto theirs = ReadKey(keyFile)) return std::move(*theirs);
        Fail(keyFile, linkError);
    }
    ::unlink(temporary.data());
    AtomicFile::SyncFolder(folder);
    return key;
}

} // namespace Tovra::Engine
