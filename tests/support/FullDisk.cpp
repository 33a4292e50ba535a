/*
 * Mounts a size-limited tmpfs on a fresh temporary folder and fills it by writing one file until a
 * write fails. A refused mount does not throw but leaves a reason to read.
 */
#include "support/FullDisk.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace Tovra::Testing {

FullDisk::FullDisk(std::size_t bytes)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovra-full-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
        mounted = true;
    } else {
        reason = std::string("cannot mount a small file system to fill: ") + std::strerror(errno);
    }
}

FullDisk::~FullDisk()
{
    // Unmount before removing the folder, since a mount point cannot be deleted; MNT_DETACH works
    // even while files are open.
    if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

void FullDisk::Fill()
{
    int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(std::string("cannot create the filler: ") + std::strerror(errno));
    std::vector<char> block(4096, 'x');
    // Big blocks first, then single bytes for what is left of the last page.
    for (std::size_t size : {block.size(), std::size_t{1}})
        while (::write(fd, block.data(), size) > 0) {
        }
    ::close(fd);
}

} // namespace Tovra::Testing
