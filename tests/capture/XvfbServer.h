#pragma once

#include <string>
#include <vector>

namespace qm::test {

// A private Xvfb server for one test suite, ended when the object goes.
class XvfbServer {
public:
    // screen: "WxHxD"; extra: further Xvfb options, e.g. {"-extension", "MIT-SHM"}.
    explicit XvfbServer(const std::string& screen, const std::vector<std::string>& extra = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& failure() const { return failure_; }

private:
    int pid_ = -1;
    std::string display_;
    std::string failure_;
};

}  // namespace qm::test
