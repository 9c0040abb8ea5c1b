#include "batch/ClipFileChecks.h"

#include "core/CommandError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
};

// Opens without blocking and without following into a terminal, then asks the open file what
// it is, so that what is checked is what would be read.
FileId checkClipFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw CommandError("cannot read " + path + ": " + std::strerror(errno));
    struct stat st {};
    const int statResult = ::fstat(fd, &st);
    const int error = errno;
    ::close(fd);
    if (statResult != 0) throw CommandError("cannot read " + path + ": " + std::strerror(error));
    if (S_ISDIR(st.st_mode)) throw CommandError("cannot read " + path + ": a folder, not a Clip file");
    if (!S_ISREG(st.st_mode)) throw CommandError("cannot read " + path + ": not a regular file");
    return {st.st_dev, st.st_ino};
}

}  // namespace

void checkClipFiles(const std::vector<std::string>& clips, const std::string& output)
{
    struct stat out {};
    const bool outputExists = ::stat(output.c_str(), &out) == 0;
    for (const std::string& path : clips) {
        const FileId id = checkClipFile(path);
        if (path == output || (outputExists && id.device == out.st_dev && id.inode == out.st_ino))
            throw CommandError("the output file " + output + " is the Clip file " + path +
                               ": writing it would destroy that Clip");
    }
}

}  // namespace qm
