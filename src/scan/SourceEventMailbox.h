#pragma once

#include "scan/TwainTypes.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace qm {

// Where the source's notices (transfer ready, close request) wait for the GUI thread. A
// source may call back on a thread of its own, so posting only records the message and
// wakes the GUI thread; the acquisition takes the messages in order and acts on them.
// Only one mailbox is open at a time: the one of the acquisition under way.
class SourceEventMailbox {
public:
    SourceEventMailbox() = default;
    SourceEventMailbox(const SourceEventMailbox&) = delete;
    SourceEventMailbox& operator=(const SourceEventMailbox&) = delete;
    ~SourceEventMailbox() { close(); }

    // Makes this the mailbox the source callback posts to; wake is called from the posting thread.
    void open(std::function<void()> wake);
    // Stops taking notices and drops the ones not yet taken.
    void close();
    std::optional<twain::TW_UINT16> take();

    // The function registered with the Source Manager for the source's notices.
    static twain::TW_UINT16 sourceCallback(twain::TW_IDENTITY* origin, twain::TW_IDENTITY* dest, twain::TW_UINT32 dg,
                                           twain::TW_UINT16 dat, twain::TW_UINT16 msg, twain::TW_MEMREF data);

private:
    void post(twain::TW_UINT16 msg);

    std::mutex mutex_;
    std::deque<twain::TW_UINT16> messages_;
    std::function<void()> wake_;
};

}  // namespace qm
