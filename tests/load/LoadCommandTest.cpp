/*
 * Runs LoadBClick with a scripted file dialog and a host that records its calls, then checks the
 * clip, the load folder and the order of events. The fixture makes a temporary folder for each
 * test and removes it afterwards; a derived fixture fills it with good, misnamed and damaged
 * pictures. choose() sets the dialog's answer and runs the command on the fixture's clip and
 * loadDir, so a test that makes several choices has to reset whatever it compares. The last test
 * checks the path helpers alone.
 */
#include "SuiteFiles.h"

#include "core/CommandError.h"
#include "files/LoadCommand.h"
#include "image/PictureReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Answers each open request with a preset path, where nullopt stands for Cancel, and keeps the
// requests so that a test can inspect what was asked.
class FakeDialogs : public FileDialogs {
public:
    std::optional<std::string> answer;
    std::vector<FileDialogRequest> asked;
    std::optional<std::string> openPicture(const FileDialogRequest& request) override
    {
        asked.push_back(request);
        return answer;
    }
    std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest&) override { return std::nullopt; }
};

// Writes all calls into one list, so a comparison checks their order across the methods as well as
// their arguments.
class RecordingHost : public LoadHost {
public:
    std::vector<std::string> events;
    void HideHelp() override { events.push_back("HideHelp"); }
    void ShowStatus(const std::string& status) override { events.push_back("ShowStatus " + status); }
    // The two texts differ, so a load that asked for scrolling would not match loadedEvents.
    void PresentClip(bool scroll) override { events.push_back(scroll ? "PresentClip scroll" : "PresentClip"); }
};

const std::vector<std::string> loadedEvents = {"ShowStatus Loading Clip from disk", "HideHelp", "PresentClip"};

class LoadBClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("quiltmark-load-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        clip = Bitmap(3, 2, PixelFormat::Bit24);
        clip.fill(rgb(1, 2, 3));
        // Kept as the state before the command, both to compare with and to restore the clip from.
        original = clip;
    }
    void TearDown() override { fs::remove_all(dir); }

    // copy_file throws if the target exists or the source is missing, so a name can be used once
    // per test and the suites must be present.
    void put(const std::string& source, const std::string& name) { fs::copy_file(test::testdata(source), dir / name); }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything reads it.
    void writeText(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // The first bytes of a suite file, as a download cut off would leave it.
    void cutShort(const std::string& source, std::size_t bytes, const std::string& name)
    {
        std::ifstream in(test::testdata(source), std::ios::binary);
        std::string data(bytes, '\0');
        // Fails if the source has fewer bytes than asked for; the helper then returns without
        // writing the file.
        ASSERT_TRUE(in.read(data.data(), std::streamsize(bytes)));
        writeText(name, data);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void choose(const std::optional<std::string>& answer)
    {
        dialogs.answer = answer;
        LoadBClick(clip, loadDir, dialogs, host);
    }

    fs::path dir;
    Bitmap clip, original;
    // A folder other than dir, so that a test can tell whether the command replaced it.
    std::string loadDir = "/previous/folder/";
    FakeDialogs dialogs;
    RecordingHost host;
};

// The same with pictures from the image test suites in the folder, some of them damaged.
class LoadSuiteFilesTest : public LoadBClickTest {
protected:
    void SetUp() override
    {
        // The base class creates dir, which the copies below need.
        LoadBClickTest::SetUp();
        // This has to come before the first put(), which would throw on a missing suite instead of
        // skipping the test.
        for (const char* suite : {"bmpsuite", "gif", "pngsuite"}) QM_SKIP_WITHOUT_TESTDATA(suite);
        put("bmpsuite/g/pal4.bmp", "Four.Bmp");
        put("bmpsuite/g/pal4.bmp", "typed.bmp");
        put("gif/wuffs/artificial/small-frame-interlaced.gif", "Small.Gif");
        put("pngsuite/basn3p08.png", "Palette.PNG");
        // BMP content under a PNG name, to show that the extension does not choose the decoder.
        put("bmpsuite/g/rgb24.bmp", "really-a-bmp.png");
        // A readable BMP under a foreign extension, so its refusal can only be due to the name.
        put("bmpsuite/g/rgb24.bmp", "picture.txt");
        put("bmpsuite/b/shortfile.bmp", "damaged.bmp");
        put("gif/wuffs/artificial/no-frames.gif", "no-frames.gif");
        writeText("broken.png", "This is text, not a picture.\n");
        cutShort("pngsuite/basi6a16.png", 2000, "cut.png");
    }
};

TEST_F(LoadBClickTest, AsksWithTheLoadFolderAndTheFourFilters)
{
    choose(std::nullopt);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const FileDialogRequest& request = dialogs.asked[0];
    // The filter is a list of pairs separated by bars, a description followed by its patterns;
    // patterns within a pair are separated by semicolons.
    EXPECT_EQ(request.filter,
              "Bitmaps (*.bmp, *.gif, *.png)|*.bmp;*.gif;*.png|Bmp Files (*.bmp)|*.bmp|Gif Files (*.gif)|*.gif|"
              "PNG Files (*.png)|*.png");
    EXPECT_EQ(request.defaultExtension, "bmp");
    EXPECT_EQ(request.initialDir, "/previous/folder/");
    EXPECT_EQ(request.fileName, "");
}

TEST_F(LoadBClickTest, CancelChangesNothing)
{
    choose(std::nullopt);
    // Not even the status is shown, so the command must ask before it reports anything to the
    // host.
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(loadDir, "/previous/folder/");
    EXPECT_TRUE(clip.samePixels(original));
}

TEST_F(LoadSuiteFilesTest, ChosenFilesBecomeTheClipWithTheirOwnFormat)
{
    const struct {
        const char* chosen;
        const char* expectedFrom;  // the file whose pixels the Clip must show
        PixelFormat format;
    } cases[] = {
        {"Four.Bmp", "bmpsuite/g/pal4.bmp", PixelFormat::Bit4},
        {"typed", "bmpsuite/g/pal4.bmp", PixelFormat::Bit4},  // ".bmp" is added to a bare name
        {"Small.Gif", "gif/wuffs/artificial/small-frame-interlaced.gif", PixelFormat::Bit8},
        {"Palette.PNG", "pngsuite/basn3p08.png", PixelFormat::Bit8},
        {"really-a-bmp.png", "bmpsuite/g/rgb24.bmp", PixelFormat::Bit24},  // the content decides the decoder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Without this reset a load that did nothing could pass on the previous result: "Four.Bmp"
        // and "typed" expect the same pixels and format.
        clip = original;
        host.events.clear();
        choose(path(c.chosen));
        EXPECT_EQ(host.events, loadedEvents);
        // The folder is kept with its closing slash, which dir itself lacks.
        EXPECT_EQ(loadDir, dir.string() + "/");
        EXPECT_EQ(clip.format(), c.format);
        EXPECT_TRUE(clip.samePixels(readPicture(test::testdata(c.expectedFrom))));
    }
}

// A file that gives no picture is reported with the reader's reason; only LoadDir follows the
// choice, and the Clip is neither changed nor presented, so a join cannot take it.
TEST_F(LoadSuiteFilesTest, UnreadableFilesAreReportedAndChangeOnlyTheLoadFolder)
{
    // Files that are not regular files must be refused at once: a FIFO nobody writes to would
    // otherwise hold the program in open() for ever, and a device never ends.
    ASSERT_EQ(::mkfifo(path("fifo.png").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.bmp");
    // The link is itself no device, so the check has to look at what it points to.
    fs::create_symlink("/dev/zero", dir / "zero.bmp");
    const struct { const char* chosen; const char* message; } cases[] = {
        {"broken.png", "Cannot read broken.png: not a BMP, GIF or PNG file"},
        {"cut.png", "Cannot read cut.png: PNG file: the file ends early"},
        {"damaged.bmp", "Cannot read damaged.bmp: BMP file: "},
        {"missing.bmp", "Cannot read missing.bmp: the file cannot be opened: No such file or directory"},
        {"fifo.png", "Cannot read fifo.png: not a regular file"},
        {"folder.bmp", "Cannot read folder.bmp: a folder, not a picture file"},
        {"zero.bmp", "Cannot read zero.bmp: not a regular file"},
        {"picture.txt", "Cannot read picture.txt: no picture reader for \".TXT\" files"},
        {"no-frames.gif", "Cannot read no-frames.gif: the file holds no picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        host.events.clear();
        // Set back for each case, since the case before has already moved it to dir.
        loadDir = "/previous/folder/";
        try {
            choose(path(c.chosen));
            ADD_FAILURE() << "no error";
        } catch (const CommandError& e) {
            // rfind with start 0 tries only the beginning of the message, so this is a prefix
            // test. It leaves the rest open, as for damaged.bmp, where only the words up to "BMP
            // file: " are fixed.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        // The status comes before the attempt to read, while HideHelp and PresentClip must wait
        // for a picture.
        EXPECT_EQ(host.events, std::vector<std::string>{"ShowStatus Loading Clip from disk"});
        EXPECT_EQ(loadDir, dir.string() + "/");
        EXPECT_TRUE(clip.samePixels(original));
    }
}

TEST(LoadPaths, FolderAndDefaultExtension)
{
    // A dot counts as the start of an extension only after the last slash: "/home/u/my.pics/a"
    // still gets ".bmp". A path without a slash has an empty folder, and "/a" has the folder "/".
    const struct {
        const char* path;
        const char* folder;
        const char* completed;
    } cases[] = {
        {"/home/u/pics/a.bmp", "/home/u/pics/", "/home/u/pics/a.bmp"},
        {"/home/u/pics/a", "/home/u/pics/", "/home/u/pics/a.bmp"},
        {"/home/u/my.pics/a", "/home/u/my.pics/", "/home/u/my.pics/a.bmp"},
        {"a.PNG", "", "a.PNG"},
        {"/a", "/", "/a.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOf(c.path), c.folder);
        EXPECT_EQ(withDefaultExtension(c.path), c.completed);
    }
}

}  // namespace
}  // namespace qm
