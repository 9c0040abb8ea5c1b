#pragma once

#include <string>

namespace qm {

// What a scan shows while it reads, and how the user stops it. The window shows the rows read
// with a Cancel button; Escape cancels too.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    virtual void scanStarted(const std::string& device) = 0;
    // rowsExpected is 0 while the device does not know the image's height.
    virtual void scanProgress(long long rowsRead, long long rowsExpected) = 0;
    // True once the user asked to stop the scan under way.
    virtual bool cancelRequested() const = 0;
    virtual void scanEnded() = 0;
};

}  // namespace qm
