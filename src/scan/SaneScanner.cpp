#include "scan/SaneScanner.h"

#include "platform/Prompter.h"
#include "scan/SaneImageBuilder.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>

namespace qm {

using namespace sane;

namespace {

const std::string LoadFailed = std::string("Unable to load SANE (") + SaneLibraryFileName + ")";

std::string textOr(const char* text) { return text ? text : ""; }

// One scan, read on the scanner's reading thread. The GUI thread reads only the counters and
// the flags until the scan has ended; cancelling is asked through the flag and done by the
// reading thread between reads, so the device handle is only ever used by one thread.
class ScanJob {
public:
    ScanJob(SaneLibrary& sane, std::string device, std::function<void()> wake, Bitmap spare,
            std::vector<SANE_Byte>& buffer)
        : sane_(sane), device_(std::move(device)), wake_(std::move(wake)), builder_(std::move(spare)), buffer_(buffer)
    {
    }

    void run()
    {
        // Whatever way the reading ends, even by an exception, the GUI thread hears of it.
        struct Done {
            ScanJob& job;
            ~Done()
            {
                job.done_ = true;
                job.wake_();
            }
        } done{*this};
        SANE_Handle handle = nullptr;
        status_ = sane_.open(device_.c_str(), &handle);
        if (status_ != SANE_STATUS_GOOD) return;
        // Also after the last frame: it ends the scan and readies the device for the next one.
        struct Close {
            SaneLibrary& sane;
            SANE_Handle handle;
            ~Close()
            {
                sane.cancel(handle);
                sane.close(handle);
            }
        } close{sane_, handle};
        readFrames(handle);
    }

    void cancel() { cancel_ = true; }
    bool done() const { return done_; }
    long long rowsRead() const { return rowsRead_; }
    long long rowsExpected() const { return rowsExpected_; }
    SANE_Status status() const { return status_; }
    const std::string& frameError() const { return frameError_; }
    Bitmap take() { return builder_.take(); }

private:
    void readFrames(SANE_Handle handle)
    {
        for (;;) {
            if (cancel_) {
                status_ = SANE_STATUS_CANCELLED;
                return;
            }
            status_ = sane_.start(handle);
            SANE_Parameters params{};
            if (status_ == SANE_STATUS_GOOD) status_ = sane_.getParameters(handle, &params);
            if (status_ != SANE_STATUS_GOOD) return;
            try {
                builder_.beginFrame(params);
            } catch (const SaneFrameError& e) {
                frameError_ = e.what();
                return;
            }
            rowsExpected_ = builder_.rowsExpected();
            if (!readFrame(handle)) return;
            builder_.endFrame();
            if (params.last_frame) return;
        }
    }

    // True when the frame was read to its end. A frame that ends before any of its bytes came
    // holds no picture at all: that is a failure, not a white Clip.
    bool readFrame(SANE_Handle handle)
    {
        bool anyBytes = false;
        for (;;) {
            SANE_Int length = 0;
            status_ = sane_.read(handle, buffer_.data(), SANE_Int(buffer_.size()), &length);
            if (status_ == SANE_STATUS_EOF) {
                status_ = SANE_STATUS_GOOD;
                if (!anyBytes) frameError_ = NoPictureDataText;
                return anyBytes;
            }
            if (status_ != SANE_STATUS_GOOD) return false;
            if (length > 0) {
                anyBytes = true;
                builder_.addBytes(buffer_.data(), std::size_t(length));
                rowsRead_ = builder_.rowsRead();
                // The progress shown needs a few updates a second; waking the GUI thread after
                // every read would take the time the reading needs.
                const auto now = std::chrono::steady_clock::now();
                if (now - lastWake_ >= WakeInterval) {
                    lastWake_ = now;
                    wake_();
                }
            }
            if (cancel_) {
                status_ = SANE_STATUS_CANCELLED;
                return false;
            }
        }
    }

    SaneLibrary& sane_;
    const std::string device_;
    const std::function<void()> wake_;
    SaneImageBuilder builder_;
    std::vector<SANE_Byte>& buffer_;
    SANE_Status status_ = SANE_STATUS_GOOD;
    std::string frameError_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::atomic<long long> rowsRead_{0};
    std::atomic<long long> rowsExpected_{0};
    static constexpr std::chrono::milliseconds WakeInterval{40};
    std::chrono::steady_clock::time_point lastWake_{};
};

}  // namespace

SaneScanner::SaneScanner(Prompter& prompter, std::vector<std::string> libraryCandidates)
    : prompter_(prompter), libraryCandidates_(std::move(libraryCandidates))
{
}

bool SaneScanner::available() const { return LoadedLibrary::load(libraryCandidates_) != nullptr; }

void SaneScanner::fail(const std::string& text) { prompter_.tell(SaneErrorCaption, text, BoxIcon::Warning); }

std::unique_ptr<SaneLibrary> SaneScanner::start(bool quietWhenAbsent)
{
    std::unique_ptr<SaneLibrary> sane = SaneLibrary::load(libraryCandidates_);
    if (!sane) {
        if (!quietWhenAbsent) fail(LoadFailed);
        return nullptr;
    }
    if (const SANE_Status status = sane->init(); status != SANE_STATUS_GOOD) {
        fail(sane->statusText(status));
        return nullptr;
    }
    return sane;
}

std::vector<SaneDeviceInfo> SaneScanner::devices()
{
    // SANE cannot be started a second time while a scan holds it.
    if (busy_) return lastDevices_;
    std::unique_ptr<SaneLibrary> sane = start(true);
    if (!sane) return {};
    const SANE_Device** list = nullptr;
    if (const SANE_Status status = sane->getDevices(&list, 0); status != SANE_STATUS_GOOD) {
        fail(sane->statusText(status));
        return {};
    }
    std::vector<SaneDeviceInfo> devices;
    for (; list && *list; ++list)
        devices.push_back({textOr((*list)->name), textOr((*list)->vendor), textOr((*list)->model), textOr((*list)->type)});
    lastDevices_ = devices;
    return devices;
}

std::optional<Bitmap> SaneScanner::acquire(const std::string& device, TwainEventLoop& events, ScanProgress& progress)
{
    if (busy_) return std::nullopt;
    std::unique_ptr<SaneLibrary> sane = start(false);
    if (!sane) return std::nullopt;
    busy_ = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};

    if (readBuffer_.empty()) readBuffer_.resize(ReadBlockBytes);
    ScanJob job(*sane, device, [&events] { events.wake(); }, std::move(spare_), readBuffer_);
    progress.scanStarted(device);
    std::exception_ptr failure;
    {
        // Also when a handler run during the wait throws, the scan stops before SANE goes.
        struct Reading {
            ScanJob& job;
            ScanProgress& progress;
            TaskThread& reader;
            std::exception_ptr& failure;
            ~Reading()
            {
                job.cancel();
                failure = reader.wait();
                progress.scanEnded();
            }
        } reading{job, progress, reader_, failure};
        reader_.start([&job] { job.run(); });
        while (!job.done()) {
            progress.scanProgress(job.rowsRead(), job.rowsExpected());
            if (progress.cancelRequested() || events.quitRequested()) job.cancel();
            events.processEvents();
        }
        progress.scanProgress(job.rowsRead(), job.rowsExpected());
    }
    if (failure) std::rethrow_exception(failure);

    if (!job.frameError().empty()) {
        fail(job.frameError());
        return std::nullopt;
    }
    if (job.status() == SANE_STATUS_CANCELLED) return std::nullopt;
    if (job.status() != SANE_STATUS_GOOD) {
        fail(sane->statusText(job.status()));
        return std::nullopt;
    }
    Bitmap image = job.take();
    if (image.empty()) {
        fail("The scanner sent an image of no size");
        return std::nullopt;
    }
    return image;
}

}  // namespace qm
