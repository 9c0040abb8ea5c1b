/*
 * Opens a file, checks it, maps it and closes the descriptor at once, since a mapping stays valid
 * without it; the destructor only has to unmap. A constructor that throws never reaches the
 * destructor, so each failure after the open closes the descriptor itself.
 */
#include "image/MappedFile.h"

#include "core/CommandError.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

CommandError failure(const char* what, int error) { return CommandError(std::string(what) + ": " + std::strerror(error)); }

}  // namespace

MappedFile::MappedFile(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO nobody writes to would otherwise wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw failure("the file cannot be opened", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may change errno, so the reason is saved first.
        const int error = errno;
        ::close(fd);
        throw failure("the file cannot be opened", error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw CommandError(S_ISDIR(st.st_mode) ? "a folder, not a picture file" : "not a regular file");
    }
    size_ = std::size_t(st.st_size);
    // mmap refuses a length of zero, so an empty file keeps data_ null and bytes() gives an empty
    // span.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            throw failure("the file cannot be read", error);
        }
        data_ = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    // Null here means the file was empty and nothing was mapped.
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace qm
