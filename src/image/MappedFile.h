#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qm {

// A whole file mapped read-only into memory, so readers decode straight from the page cache
// without a copy. The file is opened without waiting (a FIFO or a device never blocks) and
// must be a regular file. Opening fails with CommandError whose message is the reason alone
// ("the file cannot be opened: <system's reason>", "not a regular file"): callers name the file.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qm
