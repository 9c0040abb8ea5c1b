#pragma once

#include "scan/SaneScanner.h"
#include "scan/SourceChooser.h"

#include <optional>
#include <string>
#include <vector>

namespace qm {

// The Scan Source setting names a SANE device as this prefix and SANE's device name; empty
// means the TWAIN Source Manager's default source.
inline constexpr char SaneSourcePrefix[] = "sane:";

std::string saneScanSource(const std::string& deviceName);
// The SANE device a Scan Source names, nothing for TWAIN.
std::optional<std::string> saneDeviceOf(const std::string& scanSource);

// Puts the SANE devices after the TWAIN sources in the one Select Source dialog. To the TWAIN
// kit a SANE pick looks like a cancel, so the Source Manager's default source stays as it was.
class ScanSourceChooser : public SourceChooser {
public:
    explicit ScanSourceChooser(SourceChooser& dialog) : dialog_(dialog) {}

    // The SANE devices to list next, and the Scan Source the dialog starts on.
    void offer(std::vector<SaneDeviceInfo> devices, std::string scanSource);
    std::optional<std::size_t> choose(const std::vector<SourceInfo>& twainSources,
                                      std::optional<std::size_t> currentTwain) override;
    // The SANE device picked in the last dialog, as a Scan Source.
    const std::optional<std::string>& sanePick() const { return sanePick_; }

private:
    SourceChooser& dialog_;
    std::vector<SaneDeviceInfo> devices_;
    std::string scanSource_;
    std::optional<std::string> sanePick_;
};

}  // namespace qm
