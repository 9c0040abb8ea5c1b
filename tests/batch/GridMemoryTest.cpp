// The command line knows the Picture's size from its arguments and the first Clip, and refuses a
// grid the system cannot hold before it reads the other Clips.
#include "batch/GridMemory.h"
#include "batch/StitchCommandLine.h"
#include "image/BmpWriter.h"

#include "../settings/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

TEST(GridMemory, TheExtentComesFromTheGridAndTheFirstClip)
{
    struct Case {
        int columns, clips, horzStep, vertStep, horzErr, vertErr;
        int clipWidth, clipHeight;
        PixelFormat format;
        std::int64_t width, height;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        // 99 Clips of 16384 x 16384 in one row 16000 apart: the Picture is 1.5 million pixels wide.
        {99, 99, 16000, 16000, 0, 0, 16384, 16384, PixelFormat::Bit32, 1584384, 16384, 1584384ull * 4 * 16384},
        // Two rows of three, drifting 5 across per row and 3 down per column; 24-bit rows padded.
        {3, 6, 250, 170, -5, 3, 321, 240, PixelFormat::Bit24, 2 * 250 + 321 + 5, 170 + 240 + 2 * 3, 2480ull * 416},
        // A free row length puts every Clip in one row.
        {0, 4, 100, 100, 0, 0, 128, 64, PixelFormat::Bit8, 3 * 100 + 128, 64, 428ull * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipWidth);
        StitchPlan plan;
        plan.columns = c.columns;
        plan.layout = {c.horzStep, c.vertStep, c.horzErr, c.vertErr};
        const GridExtent e = gridExtent(plan, c.clips, c.clipWidth, c.clipHeight, c.format);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(e.bytes, c.bytes);
    }
}

TEST(GridMemory, AGridTooLargeForTheSystemIsRefusedBeforeTheClipsAreRead)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here would leave";
#else
    test::TempDir dir;
    // 99 names for one 2000 x 2000 Clip: 99 columns 1999 apart make a Picture of 1.1 GB.
    writeBmpFile(Bitmap(2000, 2000, PixelFormat::Bit24), dir.file("clip0.bmp"));
    std::vector<std::string> args{"--columns", "99", "--step", "1999,1999", "-o", dir.file("picture.bmp")};
    for (int i = 0; i < 99; ++i) {
        const std::string name = dir.file("clip" + std::to_string(i) + ".bmp");
        if (i > 0) std::filesystem::create_hard_link(dir.file("clip0.bmp"), name);
        args.push_back(name);
    }
    const std::string errFile = dir.file("err.txt");
    const pid_t child = ::fork();
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        const rlim_t limit = rlim_t(pages * std::uint64_t(::sysconf(_SC_PAGESIZE)) + (std::uint64_t(512) << 20));
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(90);
        std::ostringstream out, err;
        const int status = RunStitchCommand(args, out, err, false);
        std::ofstream(errFile) << err.str();
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "setrlimit(RLIMIT_AS) is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = test::readFile(errFile);
    EXPECT_TRUE(err.starts_with("quiltmark stitch: Not enough memory for a 197902 x 2000 Picture (1.1 GB needed, "))
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("picture.bmp")));
#endif
}

}  // namespace
}  // namespace qm
