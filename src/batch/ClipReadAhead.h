#pragma once

#include "image/Bitmap.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace qm {

// Reads clip files in their order on threads of their own, a few files ahead of the Clip
// being stitched, so that decoding the next Clips overlaps with stitching this one. Clips
// come out in the files' order whatever order the reads end in.
class ClipReadAhead {
public:
    using Reader = std::function<Bitmap(const std::string& path)>;

    // Starts reading the first file; nothing further until setAhead() allows more.
    ClipReadAhead(std::vector<std::string> paths, Reader read);
    // Waits for the reads still under way; their Clips and failures are dropped.
    ~ClipReadAhead();
    ClipReadAhead(const ClipReadAhead&) = delete;
    ClipReadAhead& operator=(const ClipReadAhead&) = delete;

    // How many files may be read, or wait read, while the Clip next() last returned is
    // stitched; at least 1.
    void setAhead(int files);
    // The next file's Clip, waiting for its read; the read's failure is raised here. Not to be
    // called once done().
    Bitmap next();
    bool done() const { return taken_ == paths_.size(); }
    // Reads started and not yet taken by next().
    std::size_t reading() const { return pending_.size(); }

private:
    void startReads();

    std::vector<std::string> paths_;
    Reader read_;
    std::size_t ahead_ = 1;
    std::size_t started_ = 0, taken_ = 0;
    std::deque<std::future<Bitmap>> pending_;
};

// How many Clips of clipBytes each to read ahead: one for each core but the one that
// stitches, and no more than fit in memoryBytes; at least 1.
int clipsToReadAhead(std::size_t clipBytes, std::size_t memoryBytes, int cores);

}  // namespace qm
