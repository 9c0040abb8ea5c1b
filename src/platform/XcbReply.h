#pragma once

#include <cstdlib>
#include <memory>

struct xcb_connection_t;

namespace qm {

// XCB hands out replies, errors and events as malloc'ed memory for the caller to free.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The running Qt application's X connection; null without one (another platform, no application).
xcb_connection_t* applicationConnection();

}  // namespace qm
