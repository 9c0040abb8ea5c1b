#include "batch/ClipReadAhead.h"
#include "core/CommandError.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// Reads that end when the test lets them: "file N" gives a Clip N+1 pixels wide.
class HeldReads {
public:
    ClipReadAhead::Reader reader()
    {
        return [this](const std::string& path) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return released_.contains(path); });
            finished_.insert(path);
            changed_.notify_all();
            if (path == "broken") throw CommandError("cannot read broken");
            return Bitmap(std::stoi(path.substr(5)) + 1, 1, PixelFormat::Bit24);
        };
    }
    // Lets the read of path end, and waits until it has.
    void finish(const std::string& path)
    {
        std::unique_lock lock(mutex_);
        released_.insert(path);
        changed_.notify_all();
        changed_.wait(lock, [&] { return finished_.contains(path); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> released_, finished_;
};

// Later files may be read first; the Clips still come out in the files' order, and no more
// reads run ahead than allowed.
TEST(ClipReadAhead, ClipsComeInTheFilesOrderWithinTheReadsAllowed)
{
    HeldReads reads;
    ClipReadAhead clips({"file 0", "file 1", "file 2", "file 3", "file 4"}, reads.reader());
    EXPECT_EQ(clips.reading(), 1u);
    clips.setAhead(3);
    EXPECT_EQ(clips.reading(), 3u);
    for (const char* path : {"file 2", "file 1", "file 0"}) reads.finish(path);
    EXPECT_EQ(clips.next().width(), 1);
    EXPECT_EQ(clips.reading(), 3u);
    EXPECT_EQ(clips.next().width(), 2);
    EXPECT_EQ(clips.next().width(), 3);
    EXPECT_EQ(clips.reading(), 2u);
    for (const char* path : {"file 4", "file 3"}) reads.finish(path);
    EXPECT_EQ(clips.next().width(), 4);
    EXPECT_FALSE(clips.done());
    EXPECT_EQ(clips.next().width(), 5);
    EXPECT_TRUE(clips.done());
    EXPECT_THROW(clips.next(), CommandError);
}

// A read that fails is raised at its turn, after the Clips before it, though it ended first.
TEST(ClipReadAhead, AFailedReadIsRaisedAtItsTurn)
{
    HeldReads reads;
    {
        ClipReadAhead clips({"file 0", "broken", "file 2"}, reads.reader());
        clips.setAhead(3);
        reads.finish("broken");
        reads.finish("file 0");
        EXPECT_EQ(clips.next().width(), 1);
        EXPECT_THROW(clips.next(), CommandError);
        reads.finish("file 2");
    }
}

TEST(ClipReadAhead, ReadsAheadOnFreeCoresWithinTheMemory)
{
    constexpr std::size_t MiB = std::size_t(1) << 20;
    struct Case {
        std::size_t clipBytes, memoryBytes;
        int cores, ahead;
    };
    for (const Case c : {Case{6 * MiB, 256 * MiB, 16, 15}, Case{6 * MiB, 24 * MiB, 16, 4},
                         Case{300 * MiB, 256 * MiB, 16, 1}, Case{6 * MiB, 256 * MiB, 1, 1}, Case{0, 256 * MiB, 4, 3}})
        EXPECT_EQ(clipsToReadAhead(c.clipBytes, c.memoryBytes, c.cores), c.ahead) << c.clipBytes << " " << c.cores;
}

}  // namespace
}  // namespace qm
