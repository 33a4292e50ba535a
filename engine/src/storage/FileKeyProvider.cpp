#include <tovra/engine/storage/FileKeyProvider.h>

#include <tovra/engine/storage/AtomicFile.h>
#include <tovra/engine/storage/StorageError.h>

#include "storage/TemporaryFile.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <string>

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
        throw StorageError("Key file " + keyFile.string() + " holds " + std::to_string(content->size()) + " bytes, not "
                           + std::to_string(SecretKey::SIZE)
                           + "; it is left untouched, since replacing it would make every stored secret unreadable");
    return SecretKey({reinterpret_cast<const std::uint8_t*>(content->data()), content->size()});
}

[[noreturn]] void Fail(const std::filesystem::path& keyFile, int error)
{
    throw StorageError("Cannot create key file " + keyFile.string() + ": " + std::strerror(error));
}

} // namespace

FileKeyProvider::FileKeyProvider(std::filesystem::path keyFile)
    : keyFile(std::move(keyFile))
{}

SecretKey FileKeyProvider::Key()
{
    // A start killed while creating the key may have left its temporary, a copy of a key.
    AtomicFile::RemoveLeftovers(keyFile);
    if (auto existing = ReadKey(keyFile)) return std::move(*existing);

    const auto folder = keyFile.parent_path().empty() ? std::filesystem::path(".") : keyFile.parent_path();
    AtomicFile::CreateFolders(folder);
    // Written whole to a file of its own first and linked into place at once, so a kill at any
    // point leaves either no key file or a complete one.
    SecretKey key = SecretKey::Generate();
    {
        TemporaryFile temp(keyFile);
        auto bytes = key.Bytes();
        temp.WriteAndSync({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        // link() never replaces: another process that created the key first wins, and we read theirs.
        if (!temp.LinkAsTarget()) {
            if (auto theirs = ReadKey(keyFile)) return std::move(*theirs);
            Fail(keyFile, EEXIST);
        }
    }
    AtomicFile::SyncFolder(folder);
    return key;
}

} // namespace Tovra::Engine
