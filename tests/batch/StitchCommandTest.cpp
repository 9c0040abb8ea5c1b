// The real program's `stitch` command on files in a temporary folder, with no display.
#include "image/BmpWriter.h"
#include "image/PictureReader.h"
#include "stitch/ClipGrid.h"

#include "../save/FileDecoding.h"
#include "../settings/TempDir.h"
#include "../stitch/TestImages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm {
namespace {

// Status stays -1 when the program could not be started or was ended by a signal. Exit codes run
// from 0 to 255, so -1 cannot be mistaken for one.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs the program with these arguments and the environment without DISPLAY and
// WAYLAND_DISPLAY, collecting its output.
ProgramRun runProgram(const test::TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> env;
    // The array has no length; a null pointer ends it.
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        // The "=" belongs to the prefix, so that only these two variables are dropped and not
        // others whose names merely begin the same way.
        if (!var.starts_with("DISPLAY=") && !var.starts_with("WAYLAND_DISPLAY=")) env.push_back(var);
    }
    env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    std::vector<std::string> argv{QUILTMARK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // posix_spawn takes arrays of char pointers ended by a null. The pointers lead into the
    // strings themselves, so argv and env must neither change nor go away until the program has
    // been started.
    const auto pointers = [](std::vector<std::string>& v) {
        std::vector<char*> p;
        for (auto& s : v) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argp = pointers(argv), envp = pointers(env);
    const std::string outFile = dir.file("stdout.txt"), errFile = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    // The child opens these files as its descriptors 1 and 2 before the program begins. Files,
    // unlike pipes, need no reading while the child runs, so long output cannot block it. O_TRUNC
    // clears what an earlier run in the same folder wrote.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ProgramRun run;
    // posix_spawn returns 0 or an error number, and it takes the path as given without searching
    // PATH.
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int status = 0;
        // Only a normal exit has an exit code; after a signal the status keeps its -1.
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid, when the child has ended and its output is complete.
    run.out = test::readFile(outFile);
    run.err = test::readFile(errFile);
    return run;
}

// Counts newline characters, so a last line without one is not counted. A message must therefore
// end its line to count as one line.
int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A page of at most 256 colours (so that reduction 0 keeps them all) cut into a 2 x 2 grid of
// 320 x 240 Clips that lie 250 across and 170 down from each other, where the starting steps
// are the defaults.
struct ClipFiles {
    test::TempDir dir;
    // The size follows from the grid: 250 + 320 = 570 across and 170 + 240 = 410 down. Neighbours
    // overlap by 70 pixels in both directions, 320 - 250 and 240 - 170.
    Bitmap page = test::documentBitmap(570, 410, 21, PixelFormat::Bit8).converted(PixelFormat::Bit24);
    std::vector<std::string> names;

    ClipFiles()
    {
        std::filesystem::create_directories(dir.file("config"));
        // Row by row, left to right, the order in which the command fills its grid with two
        // columns. The expected output relies on names[1] being the right neighbour and names[2]
        // the one below.
        const Point at[] = {{0, 0}, {250, 0}, {0, 170}, {250, 170}};
        for (int i = 0; i < 4; ++i) {
            names.push_back(dir.file("clip" + std::to_string(i) + ".bmp"));
            writeBmpFile(test::cut(page, at[i].x, at[i].y, 320, 240), names.back());
        }
    }
    // Puts the command word first, then the four Clips in grid order, then the options of the
    // test.
    std::vector<std::string> args(std::vector<std::string> more) const
    {
        std::vector<std::string> a{"stitch"};
        a.insert(a.end(), names.begin(), names.end());
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

TEST(StitchCommand, JoinsAGridOfClipFilesWithoutADisplay)
{
    ClipFiles files;
    const std::string out = files.dir.file("picture.png");
    const ProgramRun run = runProgram(files.dir, files.args({"--columns", "2", "--reduction", "0", "-o", out}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // No steps are given, so the defaults shrink to half a Clip, 160,120, as StitchOptionsTest
    // shows. That is far from the true 250,170, and the first neighbour across and the first one
    // down need the wide search. The fourth Clip starts from the steps found by then and is placed
    // without it.
    EXPECT_EQ(run.out, files.names[0] + ": column 0, row 0 at 0,0\n" +
                           files.names[1] + ": column 1, row 0 at 250,0, 0 mismatches (wide search)\n" +
                           files.names[2] + ": column 0, row 1 at 0,170, 0 mismatches (wide search)\n" +
                           files.names[3] + ": column 1, row 1 at 250,170, 0 mismatches\n" + out +
                           ": 570x410, steps 250,170, drifts 0,0\n");
    EXPECT_TRUE(test::sameColors(test::decodePng(out), files.page));
}

// Reduction 10 writes every colour as RGB; a GIF, which cannot hold them, is quantised.
TEST(StitchCommand, Reduction10WritesTrueColourPngAndAQuantisedGif)
{
    ClipFiles files;
    const std::string png = files.dir.file("picture.png"), gif = files.dir.file("picture.gif");
    for (const std::string& out : {png, gif}) {
        const ProgramRun run = runProgram(files.dir, files.args({"--columns", "2", "--reduction", "10", "-o", out}));
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Colour type 2 in a PNG means RGB without a palette.
    EXPECT_EQ(test::pngFacts(png).colorType, 2);
    EXPECT_TRUE(test::sameColors(test::decodePng(png), files.page));
    // The GIF still equals the page because the page has no more than 256 colours, so quantising
    // loses none of them.
    EXPECT_TRUE(test::sameColors(test::decodeGif(gif), files.page));
}

// With a settings set that writes BMP files as they are, the file is the page itself.
TEST(StitchCommand, TakesItsValuesFromASettingsSet)
{
    ClipFiles files;
    test::writeFile(files.dir.file("config/quiltmark/dedizizu.ini"), "");
    std::filesystem::create_directories(files.dir.file("config/quiltmark"));
    // The steps are deliberately 2 pixels off the true 250,170: wrong enough to need a search,
    // near enough for the ordinary one. The column count comes from Horz Panes, as no --columns is
    // passed below.
    test::writeFile(files.dir.file("config/quiltmark/dedizizu.ini"),
                    "[CAPTUREINFO]\n[Pages]\nHorz Panes=2\nHorz Step=252\nVert Step=168\nNo BMP Convert=1\n");
    const std::string out = files.dir.file("picture.bmp");
    const ProgramRun run = runProgram(files.dir, files.args({"--set", "Pages", "--errors", "3", "-o", out}));
    ASSERT_EQ(run.status, 0) << run.err;
    // One line for each of the four Clips and one for the picture.
    EXPECT_EQ(lines(run.out), 5);
    EXPECT_EQ(run.out.find("wide search"), std::string::npos) << "the best-fit search finds them";
    EXPECT_TRUE(readPicture(out).samePixels(files.page));
}

// Every bad input ends with one line on standard error, status 1 and no output file.
TEST(StitchCommand, BadInputFailsWithOneLineAndWritesNothing)
{
    ClipFiles files;
    const test::TempDir& d = files.dir;
    writeBmpFile(Bitmap(320, 240, PixelFormat::Bit32), d.file("deep.bmp"));
    writeBmpFile(Bitmap(300, 240, PixelFormat::Bit24), d.file("narrow.bmp"));
    test::writeFile(d.file("broken.png"), "not a picture");
    test::writeFile(d.file("afile"), "");
    ASSERT_EQ(::mkfifo(d.file("fifo.png").c_str(), 0600), 0);
    Bitmap noise = test::noiseBitmap(320, 240, 3, PixelFormat::Bit24);
    writeBmpFile(noise, d.file("elsewhere.bmp"));
    const std::string out = d.file("picture.png");
    const std::string& a = files.names[0];
    const std::string& b = files.names[1];
    std::filesystem::create_symlink(a, d.file("link.bmp"));
    const std::string clipA = test::readFile(a), clipB = test::readFile(b);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"stitch", a, d.file("missing.png"), "-o", out}, "cannot read " + d.file("missing.png")},
        {{"stitch", a, d.file("broken.png"), "-o", out}, "cannot read " + d.file("broken.png")},
        // Nothing that is not a regular file is read: a FIFO would block open() for ever.
        {{"stitch", a, d.file("fifo.png"), "-o", out}, "cannot read " + d.file("fifo.png") + ": not a regular file"},
        {{"stitch", a, "/dev/zero", "-o", out}, "cannot read /dev/zero: not a regular file"},
        {{"stitch", a, d.path().string(), "-o", out}, "cannot read " + d.path().string() + ": a folder, not a Clip file"},
        {{"stitch", a, b, "-o", b}, "the output file " + b + " is the Clip file " + b},
        {{"stitch", a, b, "-o", d.file("link.bmp")}, "the output file " + d.file("link.bmp") + " is the Clip file " + a},
        {{"stitch", a, d.file("deep.bmp"), "-o", out}, d.file("deep.bmp") + " is 320x240 with 32 bits per pixel"},
        {{"stitch", a, d.file("narrow.bmp"), "-o", out}, d.file("narrow.bmp") + " is 300x240"},
        {{"stitch", a, "-o", out}, "only one Clip"},
        {{"stitch", "-o", out}, "no Clips"},
        {{"stitch", a, b}, "no output file"},
        {{"stitch", a, b, "--columns", "3", "-o", out}, "--columns 3 is more than the 2 Clips"},
        {{"stitch", a, b, "--step", "-5,100", "-o", out}, "the step -5,100 does not suit"},
        {{"stitch", a, b, "--step", "100000,100", "-o", out}, "the step 100000,100 does not suit"},
        {{"stitch", a, b, "--drift", "0,5000", "-o", out}, "the drift 0,5000 does not suit"},
        {{"stitch", a, b, "-o", d.file("picture.jpg")}, "must end in .bmp, .gif or .png"},
        {{"stitch", a, b, "--reduction", "11", "-o", out}, "--reduction must be 0 to 10"},
        {{"stitch", a, b, "--errors", "-1", "-o", out}, "--errors must be 0 or more"},
        {{"stitch", a, b, "--errors", "2147483647", "-o", out}, "--errors 2147483647 does not suit Clips of 320x240: it runs from 0 to 7680"},
        {{"stitch", a, b, "--errors", "2147483648", "-o", out}, "--errors 2147483648 is out of range"},
        {{"stitch", a, b, "--reduction", "9", "-o", d.file("picture.gif")}, "--reduction 9 cannot make a GIF"},
        {{"stitch", a, b, "-o", d.file("nowhere/picture.png")}, "there is no folder"},
        {{"stitch", a, b, "-o", d.file("afile/picture.png")}, "there is no folder"},
        {{"stitch", a, b, "-o", "/proc/quiltmark-picture.png"}, "/proc"},
        {{"stitch", a, d.file("elsewhere.bmp"), "--columns", "0", "-o", out}, d.file("elsewhere.bmp") + " fits nowhere"},
        {{"stitch", a, b, "--set", "Nothing", "-o", out}, "no settings set \"Nothing\""},
        {{"stitch", a, b, "--frobnicate", "-o", out}, "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(d, c.args);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_EQ(lines(run.err), 1) << run.err;
        EXPECT_TRUE(run.err.starts_with("quiltmark stitch: ")) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.says;
        EXPECT_FALSE(std::filesystem::exists("/proc/quiltmark-picture.png"));
    }
    EXPECT_EQ(test::readFile(a), clipA);  // an output that names a Clip leaves the Clip alone
    EXPECT_EQ(test::readFile(b), clipB);
    // --force joins the Clip from elsewhere where the grid puts it.
    const ProgramRun run = runProgram(d, {"stitch", a, d.file("elsewhere.bmp"), "--columns", "0", "--force", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("at 160,0, fits nowhere, joined at its grid cell (--force)"), std::string::npos) << run.out;
    EXPECT_EQ(readPicture(out).width(), 480);
    // No unfinished temporary file was left beside them.
    for (const auto& entry : std::filesystem::directory_iterator(d.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// Clips cut from a generated document at the given places, as files, and the Picture they
// make: each Clip drawn at its place on white. The places must reach 0 both ways.
struct DocumentClips {
    test::TempDir dir;
    std::vector<std::string> names;
    Bitmap expected;

    DocumentClips(const Bitmap& document, int width, int height, const std::vector<Point>& places)
    {
        std::filesystem::create_directories(dir.file("config"));
        int right = 0, bottom = 0;
        for (const Point p : places) right = std::max(right, p.x + width), bottom = std::max(bottom, p.y + height);
        expected = Bitmap(right, bottom, PixelFormat::Bit24);
        expected.fill(White);
        for (const Point p : places) {
            names.push_back(dir.file("clip" + std::to_string(names.size()) + ".bmp"));
            const Bitmap clip = test::cut(document, p.x, p.y, width, height);
            writeBmpFile(clip, names.back());
            expected.draw(clip, p.x, p.y);
        }
    }
    ProgramRun run(std::vector<std::string> options, const std::string& output) const
    {
        std::vector<std::string> args{"stitch"};
        args.insert(args.end(), names.begin(), names.end());
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-o", output});
        return runProgram(dir, args);
    }
};

// A document scrolled by uneven steps in one column: the room made at the second Clip for
// five more rows at its step is more than the later, shorter steps fill, and the Picture ends
// where the last Clip does. Written with the default reduction, every colour of the
// document's text (thousands of them) comes out as it was.
TEST(StitchCommand, ThePictureEndsWhereTheClipsDoWithEveryColour)
{
    const Bitmap document = test::documentBitmap(400, 713 + 706 + 721 + 711 + 709 + 760, 7, PixelFormat::Bit24);
    std::vector<Point> places{{0, 0}};
    for (const int step : {713, 706, 721, 711, 709}) places.push_back({0, places.back().y + step});
    const DocumentClips clips(document, 400, 760, places);
    const std::string out = clips.dir.file("document.png");
    const ProgramRun run = clips.run({"--columns", "1"}, out);
    ASSERT_EQ(run.status, 0) << run.err;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::string line = clips.names[i] + ": column 0, row " + std::to_string(i) + " at 0," +
                                 std::to_string(places[i].y);
        EXPECT_TRUE(run.out.find(line + ",") != std::string::npos || run.out.find(line + "\n") != std::string::npos)
            << run.out;
    }
    const Bitmap picture = readPicture(out);
    EXPECT_EQ(picture.height(), document.height());
    EXPECT_TRUE(test::sameColors(picture, document));
}

// A 4 x 3 grid whose rows start 2 pixels further left each and whose columns lie a pixel
// higher each: the Picture grows to the left and upwards as the Clips reach past its edges,
// and holds every pixel of every Clip.
TEST(StitchCommand, AGridDriftingLeftAndUpLosesNothing)
{
    const Bitmap document = test::documentBitmap(700, 380, 11, PixelFormat::Bit24);
    std::vector<Point> places;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) places.push_back({4 + 160 * column - 2 * row, 3 + 110 * row - column});
    const DocumentClips clips(document, 200, 150, places);
    const std::string out = clips.dir.file("map.png");
    const ProgramRun run = clips.run({"--columns", "4"}, out);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("the Picture grew by"), std::string::npos) << run.out;
    EXPECT_TRUE(test::sameColors(readPicture(out), clips.expected));
}

// Scrolls that are a pixel longer than the first one, again and again: each search starts
// from the Clip before, so only the two Clips that teach the steps need the wide search.
TEST(StitchCommand, UnevenScrollsStayWithinTheBestFitSearch)
{
    const Bitmap document = test::documentBitmap(200 + 150 + 6 * 151, 200, 5, PixelFormat::Bit24);
    std::vector<Point> places{{0, 0}, {150, 0}};
    for (int i = 0; i < 6; ++i) places.push_back({places.back().x + 151, 0});
    const DocumentClips clips(document, 200, 200, places);
    const std::string out = clips.dir.file("row.png");
    const ProgramRun run = clips.run({"--columns", "0"}, out);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(occurrences(run.out, "(wide search)"), 1) << run.out;
    EXPECT_TRUE(test::sameColors(readPicture(out), document));
}

TEST(StitchCommand, HelpTexts)
{
    test::TempDir dir;
    // Only --help is tried here, because -h given to the program itself is the switch for starting
    // in the tray. After the word stitch both spellings ask for help.
    const ProgramRun program = runProgram(dir, {"--help"});
    EXPECT_EQ(program.status, 0);
    EXPECT_NE(program.out.find("quiltmark stitch [options] CLIP... -o PICTURE"), std::string::npos) << program.out;
    for (const char* help : {"--help", "-h"}) {
        // Help is answered with status 0 although there are neither Clips nor an output file,
        // which would otherwise be errors.
        const ProgramRun stitch = runProgram(dir, {"stitch", help});
        EXPECT_EQ(stitch.status, 0);
        for (const char* option : {"--columns", "--step", "--drift", "--errors", "--set", "--no-wide", "--force",
                                   "--reduction", "-o"})
            EXPECT_NE(stitch.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace qm
