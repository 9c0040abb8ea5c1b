/*
 * Collects a file's bytes in a temporary file in the target's folder and then renames it over the
 * target. The constructor sweeps old leftovers, rejects targets that may not be written, and opens
 * a stdio stream on the new temporary file. Callers fill that stream, and commit() ends the
 * sequence, after which no stream is left to write to. The destructor goes by two members: a
 * non-null file_ still needs closing, and a non-empty tempPath_ names a file still to be removed.
 */
#include "image/AtomicFile.h"

#include "core/CommandError.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

std::string folderOf(const std::string& path)
{
    // "a/b.png" gives "a", "/b.png" gives "/", and a bare "b.png" gives ".", so the result can
    // always be opened as a folder.
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a newly created file gets: those of the file it replaces, else the
// usual 0666 less the umask.
mode_t permissionsFor(const std::string& path)
{
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link at the target gets the default permissions,
    // not those of the file it points to.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    // The umask can be read only by setting it, so it is put back at once; a umask of 022 gives
    // 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>." and the six characters mkstemp puts in place of XXXXXX.
bool isTemporaryOf(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    // For the target "a.png", ".a.png.Xy12Zk" matches, while ".a.png.bak" is too short.
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

}  // namespace

void removeStaleTemporaries(const std::string& target, std::chrono::seconds olderThan)
{
    const std::string folder = folderOf(target), name = nameOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, name)) continue;
        const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime >= olderThan.count()) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path))
{
    removeStaleTemporaries(path_, std::chrono::minutes(10));
    struct stat st {};
    // A file the user may not change stays as it is, though its folder would let us replace it.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(EISDIR);
        if (S_ISREG(st.st_mode) && ::access(path_.c_str(), W_OK) != 0) fail(errno);
    }
    const std::string folder = folderOf(path_);
    std::string name = path_.substr(path_.find_last_of('/') == std::string::npos ? 0 : path_.find_last_of('/') + 1);
    tempPath_ = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
    // mkstemp writes the chosen name into tempPath_ itself and creates the file for its owner
    // alone, hence the fchmod that follows.
    const int fd = ::mkstemp(tempPath_.data());
    if (fd < 0) {
        const int error = errno;
        tempPath_.clear();
        fail(error);
    }
    ::fchmod(fd, permissionsFor(path_));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // The destructor does not run for a constructor that throws, so the descriptor and the
        // file are released here, with errno saved before those calls can change it.
        const int error = errno;
        ::close(fd);
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        fail(error);
    }
}

AtomicFile::~AtomicFile()
{
    if (file_) std::fclose(file_);
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void AtomicFile::fail() const { fail(errno); }

void AtomicFile::fail(int error) const
{
    // The system's reason where a call gave one; a library that failed on its own has none.
    if (error == 0) throw CommandError("Unable to write to " + path_);
    throw CommandError("Unable to write to " + path_ + ": " + std::strerror(error));
}

void AtomicFile::write(const void* data, std::size_t size)
{
    if (size && std::fwrite(data, 1, size, file_) != size) fail(errno);
}

void AtomicFile::commit()
{
    // ferror can report an earlier failed write without setting errno; starting from 0 keeps a
    // stale, unrelated reason out of the message.
    errno = 0;
    // The order matters: stdio's buffer goes to the system first, then fsync sends it to disk, all
    // before the rename.
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    // fclose ends the stream even when it fails, so the pointer is dropped before any fail() lets
    // the destructor close it again.
    file_ = nullptr;
    if (!flushed) fail(flushError);
    if (!closed) fail(closeError);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) fail(errno);
    // The temporary name no longer exists, so the destructor must not try to remove it.
    tempPath_.clear();
}

}  // namespace qm
