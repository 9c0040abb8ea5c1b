/*
 * Opens a regular file, maps it for the object's lifetime and unmaps it on destruction; the
 * descriptor is closed once the mapping exists, because the mapping does not need it.
 */
#include "image/MappedFile.h"

#include "core/CommandError.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

MappedFile::MappedFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CommandError("Cannot open " + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw CommandError("Cannot open " + path);
    }
    size_ = std::size_t(st.st_size);
    // mmap rejects a length of zero, so an empty file leaves data_ null.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            throw CommandError("Cannot open " + path);
        }
        data_ = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace qm
