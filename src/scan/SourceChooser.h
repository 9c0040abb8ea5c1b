#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm {

enum class SourceBackend { Twain, Sane };

// One source in the Select Source dialog: a TWAIN source as the Source Manager lists it, or a
// SANE device with its name, vendor, model and type in the same four fields.
struct SourceInfo {
    std::string productName;
    std::string manufacturer;
    std::string productFamily;
    std::string version;  // the source's own version text
    SourceBackend backend = SourceBackend::Twain;
    bool operator==(const SourceInfo&) const = default;
};

// The dialog in which the user picks the default source.
class SourceChooser {
public:
    virtual ~SourceChooser() = default;
    // Shows the sources (possibly none) with current preselected when known; returns the
    // index of the one picked, or nothing when the user cancels.
    virtual std::optional<std::size_t> choose(const std::vector<SourceInfo>& sources,
                                              std::optional<std::size_t> current) = 0;
};

}  // namespace qm
