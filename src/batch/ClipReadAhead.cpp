/*
 * Keeps a queue of asynchronous reads in file order: startReads adds at the back while the
 * allowance lasts, and next takes the front and tops the queue up before it waits.
 */
#include "batch/ClipReadAhead.h"

#include "core/CommandError.h"

#include <algorithm>

namespace qm {

ClipReadAhead::ClipReadAhead(std::vector<std::string> paths, Reader read)
    : paths_(std::move(paths)), read_(std::move(read))
{
    startReads();
}

ClipReadAhead::~ClipReadAhead()
{
    // The reads use this object's paths and reader, so they must end before those are destroyed.
    for (std::future<Bitmap>& read : pending_)
        if (read.valid()) read.wait();
}

void ClipReadAhead::setAhead(int files)
{
    ahead_ = std::size_t(std::max(files, 1));
    startReads();
}

void ClipReadAhead::startReads()
{
    while (started_ < paths_.size() && started_ < taken_ + ahead_) {
        const std::string& path = paths_[started_++];
        pending_.push_back(std::async(std::launch::async, [this, &path] { return read_(path); }));
    }
}

Bitmap ClipReadAhead::next()
{
    if (pending_.empty()) throw CommandError("no clip files left to read");
    std::future<Bitmap> read = std::move(pending_.front());
    pending_.pop_front();
    ++taken_;
    startReads();
    return read.get();
}

int clipsToReadAhead(std::size_t clipBytes, std::size_t memoryBytes, int cores)
{
    // With 256 MB and 8 cores, Clips of 100 MB give 2, while Clips of 10 MB would give 25 and are
    // held to 7.
    const std::size_t fit = memoryBytes / std::max<std::size_t>(clipBytes, 1);
    return int(std::clamp<std::size_t>(fit, 1, std::size_t(std::max(cores - 1, 1))));
}

}  // namespace qm
