/*
 * Merges the SANE devices into the TWAIN source list for one dialog, then splits the answer again.
 * offer() comes first, since choose() reads the devices and Scan Source it stored. A TWAIN pick is
 * returned, a SANE pick stays in sanePick_.
 */
#include "scan/ScanSourceChooser.h"

namespace qm {

std::string saneScanSource(const std::string& deviceName) { return SaneSourcePrefix + deviceName; }

std::optional<std::string> saneDeviceOf(const std::string& scanSource)
{
    if (!scanSource.starts_with(SaneSourcePrefix)) return std::nullopt;
    // sizeof counts the terminating zero, so "sane:" gives 6 - 1 = 5 characters to drop.
    return scanSource.substr(sizeof SaneSourcePrefix - 1);
}

void ScanSourceChooser::offer(std::vector<SaneDeviceInfo> devices, std::string scanSource)
{
    devices_ = std::move(devices);
    scanSource_ = std::move(scanSource);
    sanePick_.reset();
}

std::optional<std::size_t> ScanSourceChooser::choose(const std::vector<SourceInfo>& twainSources,
                                                     std::optional<std::size_t> currentTwain)
{
    std::vector<SourceInfo> all = twainSources;
    std::optional<std::size_t> current = saneDeviceOf(scanSource_) ? std::nullopt : currentTwain;
    for (const SaneDeviceInfo& d : devices_) {
        if (saneScanSource(d.name) == scanSource_) current = all.size();
        all.push_back({d.name, d.vendor, d.model, d.type, SourceBackend::Sane});
    }
    sanePick_.reset();
    const std::optional<std::size_t> pick = dialog_.choose(all, current);
    if (!pick || *pick >= all.size()) return std::nullopt;
    // With 2 TWAIN sources, pick 1 is returned unchanged and pick 2 is the first SANE device.
    if (*pick < twainSources.size()) return pick;
    sanePick_ = saneScanSource(all[*pick].productName);
    return std::nullopt;
}

}  // namespace qm
