#pragma once

#include "image/Bitmap.h"
#include "scan/SaneLibrary.h"
#include "scan/SaneTypes.h"
#include "scan/ScanProgress.h"
#include "scan/TaskThread.h"
#include "scan/TwainEventLoop.h"

#include <optional>
#include <string>
#include <vector>

namespace qm {

class Prompter;

// One device as SANE lists it.
struct SaneDeviceInfo {
    std::string name;  // what SANE opens it by, for example "epson2:libusb:001:004"
    std::string vendor;
    std::string model;
    std::string type;
    bool operator==(const SaneDeviceInfo&) const = default;
};

inline constexpr char SaneErrorCaption[] = "SANE Error";
// A scan whose device ended it before sending any of the picture.
inline constexpr char NoPictureDataText[] = "The scanner ended the scan without sending any of the picture";

// Scans through SANE with the device's current settings. Like the TWAIN kit, every operation
// loads the library afresh and unloads it at the end, and failures show their own messages.
class SaneScanner {
public:
    explicit SaneScanner(Prompter& prompter, std::vector<std::string> libraryCandidates = saneLibraryCandidates());

    // True when the SANE library can be loaded at all; without it the SANE part is simply absent.
    bool available() const;
    // The devices SANE finds; none, without a message, when the library is absent. While a scan
    // runs, the list read before it.
    std::vector<SaneDeviceInfo> devices();
    // Reads one image from the device on the scanner's reading thread, running window events and
    // showing progress meanwhile. Nothing when the user cancelled (no message) or the scan failed (a
    // message with SANE's own text), or when another scan is still under way. What the reading
    // throws (out of memory) is raised here once the device is closed.
    std::optional<Bitmap> acquire(const std::string& device, TwainEventLoop& events, ScanProgress& progress);

    bool busy() const { return busy_; }

    // Hands over a bitmap that is no longer needed (the Clip a scan replaced), so that the next
    // scan of the same size and format reads into its memory.
    void recycle(Bitmap old) { spare_ = std::move(old); }

private:
    std::unique_ptr<SaneLibrary> start(bool quietWhenAbsent);
    void fail(const std::string& text);

    Prompter& prompter_;
    std::vector<std::string> libraryCandidates_;
    bool busy_ = false;
    std::vector<SaneDeviceInfo> lastDevices_;
    Bitmap spare_;
    // Kept from scan to scan, like the thread that fills it.
    std::vector<sane::SANE_Byte> readBuffer_;
    static constexpr std::size_t ReadBlockBytes = 256 * 1024;
    // Started by the first scan; it waits for the next one in between.
    TaskThread reader_;
};

}  // namespace qm
