/*
 * Redraws one terminal line by returning to its start and erasing it, and remembers whether a bar
 * is there to remove.
 */
#include "batch/ProgressBar.h"

namespace qm {

void ProgressBar::show(int done, const std::string& doing)
{
    if (!shown_) return;
    constexpr int Width = 30;
    // 7 of 20 fill 210 / 20 = 10 cells; a total of 0 shows a full bar.
    const int filled = total_ > 0 ? Width * done / total_ : Width;
    out_ << "\r\033[K[" << std::string(std::size_t(filled), '#') << std::string(std::size_t(Width - filled), ' ')
         << "] " << done << "/" << total_ << " " << doing << std::flush;
    drawn_ = true;
}

void ProgressBar::clear()
{
    if (!drawn_) return;
    out_ << "\r\033[K" << std::flush;
    drawn_ = false;
}

}  // namespace qm
