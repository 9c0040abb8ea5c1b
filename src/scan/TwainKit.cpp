#include "scan/TwainKit.h"

#include "platform/Prompter.h"
#include "scan/PackedDib.h"
#include "scan/TiffImage.h"

#include <new>

namespace qm {

using namespace twain;

namespace {

constexpr char ErrorCaption[] = "TWAIN Error";
const std::string LoadFailed = std::string("Unable to load Source Manager (") + SourceManagerFileName + ")";
const std::string OpenFailed = std::string("Unable to open Source Manager (") + SourceManagerFileName + ")";

SourceInfo infoOf(const TW_IDENTITY& id)
{
    return {textOf(id.ProductName), textOf(id.Manufacturer), textOf(id.ProductFamily), textOf(id.Version.Info)};
}

}  // namespace

// Stands in for the parent window of the Source Manager's and the source's dialogs. On X11
// the Source Manager takes the handle as an opaque value, so no real window is needed.
struct TwainKit::Proxy {
    static constexpr char Title[] = "Acquire Proxy";
    bool enabled = true;
    TW_HANDLE handle() { return this; }
};

TwainKit::TwainKit(Prompter& prompter, SourceChooser& chooser, TwainEventLoop& events,
                   std::vector<std::string> libraryCandidates)
    : prompter_(prompter), chooser_(chooser), events_(events), libraryCandidates_(std::move(libraryCandidates))
{
}

TwainKit::~TwainKit() { closeDown(); }

TW_UINT16 TwainKit::call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data)
{
    return library_->entry()(&appId_, dest, dg, dat, msg, data);
}

void TwainKit::setState(int state)
{
    state_ = state;
    if (state > highestState_) highestState_ = state;
}

bool TwainKit::checkState(int expected)
{
    if (state_ == expected) return true;
    prompter_.tell("TwainKit", "Assertion failed", BoxIcon::None);
    return false;
}

void TwainKit::reportLastError() { prompter_.tell(ErrorCaption, "TWAIN_ReportLastError: an error occurred", BoxIcon::Warning); }

void TwainKit::resetIdentities()
{
    appId_ = {};
    appId_.Version.MajorNum = 1;
    appId_.Version.MinorNum = 0;
    appId_.Version.Language = TWLG_ENGLISH_USA;
    appId_.Version.Country = TWCY_USA;
    setText(appId_.Version.Info, "<?>");
    appId_.ProtocolMajor = 1;
    appId_.ProtocolMinor = 6;
    // DF_APP2 asks for the callback and memory functions that a Source Manager on Linux needs.
    appId_.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    setText(appId_.Manufacturer, "<?>");
    setText(appId_.ProductFamily, "<?>");
    setText(appId_.ProductName, "<?>");

    // Id 0 and no product name: the Source Manager opens its default source.
    sourceId_ = {};
}

bool TwainKit::sourceManagerPresent() const { return SourceManagerLibrary::load(libraryCandidates_) != nullptr; }

bool TwainKit::loadSourceManager()
{
    library_ = SourceManagerLibrary::load(libraryCandidates_);
    if (!library_) {
        prompter_.tell(ErrorCaption, LoadFailed, BoxIcon::Warning);
        return false;
    }
    setState(SourceManagerLoaded);
    return true;
}

bool TwainKit::openSourceManager()
{
    TW_HANDLE parent = proxy_->handle();
    if (call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) {
        prompter_.tell(ErrorCaption, OpenFailed, BoxIcon::Warning);
        return false;
    }
    setState(SourceManagerOpen);
    // A Source Manager of the TWAIN 2 generation says so in our identity and hands out the
    // memory functions that native images are locked and released with; an older one cannot
    // serve us, as it has neither those nor callbacks.
    memory_ = {};
    memory_.Size = sizeof memory_;
    const bool modern = (appId_.SupportedGroups & DF_DSM2) &&
                        call(nullptr, DG_CONTROL, DAT_ENTRYPOINT, MSG_GET, &memory_) == TWRC_SUCCESS &&
                        memory_.DSM_MemFree && memory_.DSM_MemLock && memory_.DSM_MemUnlock;
    if (!modern) {
        prompter_.tell(ErrorCaption, OpenFailed, BoxIcon::Warning);
        return false;
    }
    return true;
}

std::vector<TW_IDENTITY> TwainKit::listSources(std::optional<std::size_t>& current)
{
    TW_IDENTITY defaultSource{};
    const bool haveDefault = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &defaultSource) == TWRC_SUCCESS;
    std::vector<TW_IDENTITY> sources;
    TW_IDENTITY id{};
    for (TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id)) {
        if (haveDefault && id.Id == defaultSource.Id) current = sources.size();
        sources.push_back(id);
        id = {};
    }
    return sources;
}

// Ends an operation from whatever state it reached, also when an error cuts it short.
struct TwainKit::Ending {
    TwainKit& kit;
    ~Ending()
    {
        kit.closeDown();
        kit.proxy_.reset();
    }
};

bool TwainKit::begin(const char* proxyFailure)
{
    highestState_ = SourceManagerUnloaded;
    resetIdentities();
    proxy_.reset(new (std::nothrow) Proxy);
    if (!proxy_) prompter_.tell(ErrorCaption, proxyFailure, BoxIcon::Warning);
    return proxy_ != nullptr;
}

bool TwainKit::TWAIN_SelectImageSource()
{
    if (!checkState(SourceManagerUnloaded) || !begin("TWAIN_SelectImageSource: Unable to create proxy window")) return false;
    const Ending ending{*this};
    if (!loadSourceManager() || !openSourceManager()) return false;

    // The Source Manager on Linux has no selection dialog of its own.
    std::optional<std::size_t> current;
    std::vector<TW_IDENTITY> sources = listSources(current);
    std::vector<SourceInfo> infos;
    infos.reserve(sources.size());
    for (const TW_IDENTITY& id : sources) infos.push_back(infoOf(id));
    const std::optional<std::size_t> pick = chooser_.choose(infos, current);
    if (!pick || *pick >= sources.size()) return false;
    prepareDefaultSourceFolder();
    if (call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_SET, &sources[*pick]) == TWRC_SUCCESS) return true;
    reportLastError();
    return false;
}

NativeImage TwainKit::TWAIN_AcquireImage()
{
    // An acquisition started while another one waits finds the kit busy.
    if (!checkState(SourceManagerUnloaded)) return 0;
    result_ = 0;
    imageList_.fill(0);
    imageCount_ = 0;
    images_.clear();
    if (!begin("Unable to create proxy window")) return 0;
    {
        const Ending ending{*this};
        if (loadSourceManager() && openSourceManager()) {
            if (openSource() && enableSource()) waitForImage();
            else reportLastError();
        }
    }
    return result_;
}

bool TwainKit::openSource()
{
    if (!checkState(SourceManagerOpen)) return false;
    if (call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) != TWRC_SUCCESS) return false;
    setState(SourceOpen);

    // Notices reach us through a callback: the newer kind first, the first-generation one when that is refused.
    mailbox_.open([this] { events_.wake(); });
    TW_CALLBACK2 callback2{};
    callback2.CallBackProc = reinterpret_cast<TW_MEMREF>(&SourceEventMailbox::sourceCallback);
    if (call(&sourceId_, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &callback2) == TWRC_SUCCESS) return true;
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&SourceEventMailbox::sourceCallback);
    return call(&sourceId_, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback) == TWRC_SUCCESS;
}

bool TwainKit::enableSource()
{
    if (!checkState(SourceOpen)) return false;
    TW_USERINTERFACE ui{};
    ui.ShowUI = 1;
    ui.ModalUI = 0;
    ui.hParent = proxy_->handle();
    // A source that cannot hide or show its dialog as asked still counts as enabled.
    if (call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_FAILURE) return false;
    setState(SourceEnabled);
    return true;
}

void TwainKit::waitForImage()
{
    proxy_->enabled = false;
    while (state_ >= SourceEnabled && result_ == 0) {
        if (const std::optional<TW_UINT16> msg = mailbox_.take()) {
            handleSourceMessage(*msg);
            continue;
        }
        if (events_.quitRequested()) break;
        events_.processEvents();
    }
    proxy_->enabled = true;
}

void TwainKit::handleSourceMessage(TW_UINT16 msg)
{
    switch (msg) {
    case MSG_XFERREADY:
        if (!checkState(SourceEnabled)) return;
        setState(TransferReady);
        transferImages();
        break;
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK: disableSource(); break;
    default: break;
    }
}

void TwainKit::transferImages()
{
    while (state_ == TransferReady) {
        TW_HANDLE handle = nullptr;
        const TW_UINT16 rc = call(&sourceId_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        result_ = 0;
        if (rc == TWRC_XFERDONE) {
            setState(Transferring);
            receiveImage(handle);
        } else {
            if (rc == TWRC_CANCEL) setState(Transferring);
            // Nothing is expected here, but a block handed over anyway is ours to release.
            if (handle) memory_.DSM_MemFree(handle);
        }
        // Ended after every outcome, a failed one too, so that the source leaves the transfer.
        TW_PENDINGXFERS pending{};
        if (call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) pending.Count = 0;
        setState(pending.Count != 0 ? TransferReady : SourceEnabled);
    }
}

void TwainKit::receiveImage(TW_HANDLE handle)
{
    if (!handle) return;
    // The block is copied into a bitmap at once: it belongs to the Source Manager's memory
    // functions, which are gone once the acquisition has unloaded it.
    struct Block {
        const TW_ENTRYPOINT& memory;
        TW_HANDLE handle;
        const std::uint8_t* data;
        ~Block()
        {
            if (data) memory.DSM_MemUnlock(handle);
            memory.DSM_MemFree(handle);
        }
    } block{memory_, handle, static_cast<const std::uint8_t*>(memory_.DSM_MemLock(handle))};
    if (!block.data) return;

    Bitmap image;
    try {
        // The Source Manager cannot tell a block's size, so the image's own word is taken for it.
        // Sources on Linux send TIFF files, the others packed DIBs.
        image = isTiff(block.data) ? decodeTiff(block.data, tiffSize(block.data))
                                   : decodePackedDib(block.data, packedDibSize(block.data));
    } catch (const PackedDibError& e) {
        prompter_.tell(ErrorCaption, e.what(), BoxIcon::Warning);
        return;
    }
    // Only the last image of an acquisition is used; earlier ones are released when it arrives.
    images_.clear();
    const NativeImage id = ++lastHandle_;
    images_.emplace(id, std::move(image));
    if (imageCount_ < ImageListSize) imageList_[std::size_t(imageCount_++)] = id;
    result_ = id;
}

void TwainKit::disableSource()
{
    if (!checkState(SourceEnabled)) return;
    TW_USERINTERFACE ui{};
    ui.hParent = proxy_ ? proxy_->handle() : nullptr;
    call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    setState(SourceOpen);
}

void TwainKit::closeDown()
{
    // Each step is taken whatever the Source Manager answers: the library is unloaded at the end anyway.
    // A transfer is left half-way only when an error cut it short.
    if (state_ == Transferring) {
        TW_PENDINGXFERS pending{};
        call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        setState(TransferReady);
    }
    if (state_ == TransferReady) {
        TW_PENDINGXFERS pending{};
        call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        setState(SourceEnabled);
    }
    if (state_ == SourceEnabled) disableSource();
    if (state_ == SourceOpen) {
        call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_);
        setState(SourceManagerOpen);
    }
    mailbox_.close();
    if (state_ == SourceManagerOpen) {
        TW_HANDLE parent = proxy_ ? proxy_->handle() : nullptr;
        call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        setState(SourceManagerLoaded);
    }
    if (state_ == SourceManagerLoaded) {
        memory_ = {};
        library_.reset();
        state_ = SourceManagerUnloaded;
    }
}

int TwainKit::TWAIN_ImageWidth(NativeImage image) const
{
    const auto it = images_.find(image);
    return it == images_.end() ? 0 : it->second.width();
}

int TwainKit::TWAIN_ImageHeight(NativeImage image) const
{
    const auto it = images_.find(image);
    return it == images_.end() ? 0 : it->second.height();
}

void TwainKit::TWAIN_DrawImage(Bitmap& target, int x, int y, int width, int height, NativeImage image, int srcX,
                               int srcY) const
{
    const auto it = images_.find(image);
    if (it == images_.end() || width <= 0 || height <= 0) return;
    target.copyRect(it->second, {srcX, srcY, srcX + width, srcY + height}, x, y);
}

void TwainKit::TWAIN_FreeImage(NativeImage image) { images_.erase(image); }

}  // namespace qm
