#include "scan/SourceEventMailbox.h"

namespace qm {

namespace {

// The callback carries no pointer back to us that every source honours, so the open mailbox
// is found here.
std::mutex activeMutex;
SourceEventMailbox* active = nullptr;

}  // namespace

void SourceEventMailbox::open(std::function<void()> wake)
{
    {
        std::lock_guard lock(mutex_);
        messages_.clear();
        wake_ = std::move(wake);
    }
    std::lock_guard lock(activeMutex);
    active = this;
}

void SourceEventMailbox::close()
{
    {
        std::lock_guard lock(activeMutex);
        if (active == this) active = nullptr;
    }
    std::lock_guard lock(mutex_);
    messages_.clear();
    wake_ = nullptr;
}

std::optional<twain::TW_UINT16> SourceEventMailbox::take()
{
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    const twain::TW_UINT16 msg = messages_.front();
    messages_.pop_front();
    return msg;
}

void SourceEventMailbox::post(twain::TW_UINT16 msg)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(msg);
        wake = wake_;
    }
    if (wake) wake();
}

twain::TW_UINT16 SourceEventMailbox::sourceCallback(twain::TW_IDENTITY*, twain::TW_IDENTITY*, twain::TW_UINT32,
                                                     twain::TW_UINT16, twain::TW_UINT16 msg, twain::TW_MEMREF)
{
    // Held while posting so that close() cannot finish while a late notice is delivered.
    std::lock_guard lock(activeMutex);
    if (active) active->post(msg);
    return twain::TWRC_SUCCESS;
}

}  // namespace qm
