#include <tovra/engine/storage/FileKeyProvider.h>

#include <tovra/engine/storage/AtomicFile.h>
#include <tovra/engine/storage/StorageError.h>

#include <sodium.h>

#include <cerrno>
#include <cstring>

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
    int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        int openError = errno;
        // Another process created it between our read and our create: theirs is the key.
        if (openError == EEXIST)
            if (auto theirs = ReadKey(keyFile)) return std::move(*theirs);
        Fail(keyFile, openError);
    }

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
        // Nothing was ever sealed with this key, so removing the partial file loses nothing.
        ::unlink(keyFile.c_str());
        Fail(keyFile, error);
    }
    AtomicFile::SyncFolder(folder);
    return key;
}

} // namespace Tovra::Engine
