#include "platform/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace qm {

FontConfigWarmUp::~FontConfigWarmUp() { wait(); }

void FontConfigWarmUp::start()
{
    if (thread_.joinable()) return;
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit loads the configuration itself when it first needs it.
    }
}

void FontConfigWarmUp::wait()
{
    if (thread_.joinable()) thread_.join();
}

}  // namespace qm
