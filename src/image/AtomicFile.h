#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace qm {

// Writes a file so that a failed save never destroys what was there: the bytes go to a
// temporary file beside the target, which replaces the target only when complete. The
// rename replaces a symbolic link at the target rather than following it. Every failure
// raises CommandError("Unable to write to " + path + ": " + the system's reason); an unfinished temporary file is removed,
// and one a killed write left behind at least ten minutes ago is removed by the next write.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* data, std::size_t size);
    // The stream, for libraries that write through stdio; commit() notices their failures.
    std::FILE* stream() { return file_; }
    // Flushes to disk and puts the file in place of the target.
    void commit();

    const std::string& path() const { return path_; }
    // Raises the error with errno's reason, or with the reason of this error number.
    [[noreturn]] void fail() const;
    [[noreturn]] void fail(int error) const;

private:
    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
};

// Removes the temporary files a write of target that was killed left beside it: hidden files
// named as AtomicFile names its own, owned by this user, last changed at least olderThan ago.
// Failures to remove are ignored: the files are only clutter.
void removeStaleTemporaries(const std::string& target, std::chrono::seconds olderThan);

}  // namespace qm
