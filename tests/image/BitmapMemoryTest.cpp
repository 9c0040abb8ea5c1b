// Bitmaps ask for memory before they take it: under an address-space limit a picture too large
// is refused with the message, and the bitmap that was to grow stays as it was.
#include "core/CommandError.h"
#include "image/Bitmap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;

namespace {

// Runs check in a child process whose address space may grow by only `room` more bytes; the
// child's exit status is what check returned.
int underAddressSpaceLimit(std::uint64_t room, int (*check)())
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        const rlim_t limit = rlim_t(pages * std::uint64_t(::sysconf(_SC_PAGESIZE)) + room);
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(90);
        ::_exit(check());
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// 0 when both ways of growing are refused with the message and leave the bitmap alone.
int growthIsRefused()
{
    Bitmap b(100, 100, PixelFormat::Bit32);
    b.setPixel(99, 99, Black);
    const struct {
        int width, height;
        const char* message;
    } cases[] = {
        {20000, 20000, "Not enough memory for a 20000 x 20000 Picture ("},  // new storage
        {100, 4000000, "Not enough memory for a 100 x 4000000 Picture ("},  // the same rows, more of them
    };
    int failure = 1;
    for (const auto& c : cases) {
        try {
            b.resize(c.width, c.height);
            return failure;
        } catch (const CommandError& e) {
            const std::string text = e.what();
            if (!text.starts_with(c.message) || text.find(" GB needed, ") == std::string::npos) return failure + 1;
        }
        if (b.width() != 100 || b.height() != 100 || b.pixel(99, 99) != Black || b.pixel(0, 0) != White)
            return failure + 2;
        failure += 10;
    }
    b.resize(400, 400);  // what fits is still given
    return b.pixel(399, 399) == White && b.pixel(99, 99) == Black ? 0 : 50;
}

}  // namespace

TEST(BitmapMemory, AGrowthTheSystemCannotGiveIsRefusedAndChangesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here would leave";
#else
    const int result = underAddressSpaceLimit(std::uint64_t(256) << 20, growthIsRefused);
    if (result == 90) GTEST_SKIP() << "setrlimit(RLIMIT_AS) is not allowed here";
    EXPECT_EQ(result, 0);
#endif
}
