#pragma once

#include "image/Bitmap.h"
#include "scan/SourceChooser.h"
#include "scan/SourceEventMailbox.h"
#include "scan/SourceManagerLibrary.h"
#include "scan/TwainEventLoop.h"
#include "scan/TwainTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class Prompter;

// An image received by an acquisition, 0 for none. Handles are never reused, so a released
// handle simply reads as an image that is not there.
using NativeImage = std::uintptr_t;

// The TWAIN states the kit moves through.
enum TwainState : int {
    SourceManagerUnloaded = 1,
    SourceManagerLoaded = 2,
    SourceManagerOpen = 3,
    SourceOpen = 4,
    SourceEnabled = 5,
    TransferReady = 6,
    Transferring = 7,
};

// Talks to the TWAIN Source Manager: choosing the default source and acquiring images from
// it with the source's own user interface. Every operation loads the Source Manager afresh
// and leaves it unloaded again. The kit shows its own failure messages.
class TwainKit {
public:
    static constexpr int ImageListSize = 999;

    TwainKit(Prompter& prompter, SourceChooser& chooser, TwainEventLoop& events,
             std::vector<std::string> libraryCandidates = sourceManagerCandidates());
    ~TwainKit();
    TwainKit(const TwainKit&) = delete;
    TwainKit& operator=(const TwainKit&) = delete;

    // Lets the user pick the default source; true when one was picked and stored.
    bool TWAIN_SelectImageSource();
    // Opens the default source with its user interface and waits, running window events, until
    // the acquisition ends. Returns the image of the last transfer, 0 when that transfer was
    // cancelled or failed or when there was none.
    NativeImage TWAIN_AcquireImage();
    // Images transferred by the last acquisition.
    int TWAIN_ImageCount() const { return imageCount_; }
    // Size from the image's header; 0 for an image that is not there. A top-down image
    // counts its height as positive.
    int TWAIN_ImageWidth(NativeImage image) const;
    int TWAIN_ImageHeight(NativeImage image) const;
    // Copies the image's rectangle of width x height at (srcX, srcY) unscaled to (x, y) of
    // target, converting to target's pixel format; nothing for an image that is not there.
    void TWAIN_DrawImage(Bitmap& target, int x, int y, int width, int height, NativeImage image, int srcX,
                         int srcY) const;
    void TWAIN_FreeImage(NativeImage image);

    // True when the Source Manager library can be loaded; nothing is called in it.
    bool sourceManagerPresent() const;

    int state() const { return state_; }
    // The highest state the last operation reached.
    int highestState() const { return highestState_; }

private:
    struct Proxy;
    struct Ending;

    twain::TW_UINT16 call(twain::TW_IDENTITY* dest, twain::TW_UINT32 dg, twain::TW_UINT16 dat, twain::TW_UINT16 msg,
                          void* data);
    void setState(int state);
    bool checkState(int expected);
    void resetIdentities();
    bool begin(const char* proxyFailure);
    bool loadSourceManager();
    bool openSourceManager();
    std::vector<twain::TW_IDENTITY> listSources(std::optional<std::size_t>& current);
    bool openSource();
    bool enableSource();
    void waitForImage();
    void handleSourceMessage(twain::TW_UINT16 msg);
    void transferImages();
    void receiveImage(twain::TW_HANDLE handle);
    void disableSource();
    void closeDown();
    void reportLastError();

    Prompter& prompter_;
    SourceChooser& chooser_;
    TwainEventLoop& events_;
    std::vector<std::string> libraryCandidates_;

    int state_ = SourceManagerUnloaded;
    int highestState_ = SourceManagerUnloaded;
    std::unique_ptr<SourceManagerLibrary> library_;
    std::unique_ptr<Proxy> proxy_;
    twain::TW_ENTRYPOINT memory_{};
    twain::TW_IDENTITY appId_{};
    twain::TW_IDENTITY sourceId_{};
    SourceEventMailbox mailbox_;

    NativeImage result_ = 0;
    std::array<NativeImage, ImageListSize> imageList_{};
    int imageCount_ = 0;
    NativeImage lastHandle_ = 0;
    std::map<NativeImage, Bitmap> images_;
};

}  // namespace qm
