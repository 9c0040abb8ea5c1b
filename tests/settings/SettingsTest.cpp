/*
 * These tests pin down the exact bytes of the settings file and how values come back from it. The
 * first group passes Settings through SaveSettings and LoadSettings directly, with defaults()
 * standing in for keys the file lacks. The SettingsSets group drives the Select and Delete
 * commands through three fakes that supply the user's answers and record what the commands did.
 * The file lives in a temporary folder per test, so tests share no state, except that the location
 * test changes environment variables of the whole process.
 */
#include "app/Settings.h"
#include "core/CommandError.h"
#include "platform/Prompter.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace qm;
using qm::test::readFile;
using qm::test::TempDir;
using qm::test::writeFile;

namespace {

constexpr int ScreenW = 1024;
constexpr int ScreenH = 768;

// The fallback for keys that are absent or unreadable. A result of delay 250 or Bit16 in the tests
// below therefore means that the file supplied no usable value.
Settings defaults() { return defaultSettings(ScreenW, ScreenH, PixelFormat::Bit16); }

// Answers like a user: types a name and presses Ok, or presses Cancel.
class FakeChooser : public SettingsSetChooser {
public:
    std::optional<std::string> typed;  // nullopt: Cancel
    std::vector<std::string> shownNames;
    std::string shownCurrent;
    int openings = 0;

    std::string chooseSettingsSet(const std::vector<std::string>& names, const std::string& current) override
    {
        ++openings;
        shownNames = names;
        shownCurrent = current;
        // After Cancel the current name is both returned and remembered, while after Ok the
        // remembered text is empty. A caller can thus tell Cancel from typing the name of the
        // active set.
        remembered_ = typed ? "" : current;
        return typed.value_or(current);
    }
    std::string rememberedText() const override { return remembered_; }

private:
    std::string remembered_;
};

// Appends a word per call to one list, so a test can compare the order across different methods.
// The arguments of applySettings and convertBitmaps are kept for the latest call only.
class FakeHost : public SettingsHost {
public:
    std::vector<std::string> calls;
    Settings applied;
    // Starts at a value no test expects, so a command that skips convertBitmaps fails the
    // comparison.
    PixelFormat converted = PixelFormat::Device;

    void applySettings(const Settings& settings) override
    {
        calls.push_back("apply");
        applied = settings;
    }
    void convertBitmaps(PixelFormat format) override
    {
        calls.push_back("convert");
        converted = format;
    }
    void placeOverCaptureRect() override { calls.push_back("place"); }
    void storeSettings(const std::string& set, const std::string& next) override
    {
        calls.push_back("store " + set + " for " + next);
    }
    void showCaption() override { calls.push_back("caption"); }
};

class FakePrompter : public Prompter {
public:
    bool answer = true;
    int asked = 0;
    std::string caption, text;
    // Icon and buttons start at values other than those the delete test expects (None and
    // OkCancel), so they must really arrive through ask().
    BoxIcon icon = BoxIcon::Error;
    BoxButtons buttons = BoxButtons::YesNo;

    bool ask(const std::string& c, const std::string& t, BoxIcon i, BoxButtons b) override
    {
        ++asked;
        caption = c;
        text = t;
        icon = i;
        buttons = b;
        return answer;
    }
    void tell(const std::string&, const std::string&, BoxIcon) override { ADD_FAILURE() << "nothing is to be told"; }
};

class SettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    // Only the path is formed here; the "quiltmark" folder does not exist until write() or
    // SaveSettings makes it. The initializer reads dir, so dir must stay declared before it.
    std::string path = (dir.path() / "quiltmark" / SettingsFileName).string();

    // Replaces the whole file. The folder has to be made first because an output stream does not
    // create missing folders.
    void write(const std::string& text)
    {
        std::filesystem::create_directories(dir.path() / "quiltmark");
        writeFile(path, text);
    }
};

// Compared byte for byte, so key order and spelling count too. For the default set, Current Set
// and the thirteen values share one section, and the empty folders produce no lines.
const char* const FirstExitFile =
    "[CAPTUREINFO]\n"
    "Current Set=CAPTUREINFO\n"
    "Crop Top=0\n"
    "Crop Left=0\n"
    "Crop Right=1024\n"
    "Crop Bottom=768\n"
    "Horz Step=400\n"
    "Vert Step=300\n"
    "Horz Err=0\n"
    "Vert Err=0\n"
    "Delay=250\n"
    "Horz Panes=1\n"
    "Auto Mode=0\n"
    "Pop Up=1\n"
    "Max Auto Error=0\n";

}  // namespace

TEST_F(SettingsFile, FirstStartGivesDefaultsAndExitWritesThirteenKeys)
{
    std::string currentSet = CaptureInfoSection;
    const Settings s = LoadSettings(path, true, currentSet, defaults());
    EXPECT_EQ(currentSet, "CAPTUREINFO");
    EXPECT_EQ(s.captureRect, (Rect{0, 0, ScreenW, ScreenH}));
    EXPECT_EQ(s.layout, (GridLayout{400, 300, 0, 0}));
    EXPECT_EQ(s.delay, 250);
    EXPECT_EQ(s.horzPanes, 1);
    EXPECT_FALSE(s.autoMode);
    EXPECT_TRUE(s.popUp);
    EXPECT_EQ(s.maxAutoError, 0);
    EXPECT_EQ(s.captureType, 1);
    EXPECT_EQ(s.reduction8, 7);
    EXPECT_EQ(s.reduction24, 7);
    EXPECT_FALSE(s.noBmpConvert);
    EXPECT_FALSE(s.useDDB);
    EXPECT_EQ(s.pixelFormat, PixelFormat::Bit16);
    EXPECT_TRUE(s.wideSearch);
    EXPECT_TRUE(s.loadDir.empty() && s.saveDir.empty());
    EXPECT_FALSE(std::filesystem::exists(path));  // reading makes nothing

    SaveSettings(path, currentSet, s, false);
    EXPECT_EQ(readFile(path), FirstExitFile);
}

// With a named set, [CAPTUREINFO] holds just the Current Set pointer and the values go into a
// section of their own after a blank line. The non-ASCII letter must reach the file unchanged.
TEST_F(SettingsFile, FoldersAreWrittenOnlyWhenSetAndANamedSetGetsItsOwnSection)
{
    Settings s = defaults();
    s.loadDir = "/home/u/clips";
    s.saveDir = "/home/u/Bilder ä";
    SaveSettings(path, "Maps", s, false);
    EXPECT_EQ(readFile(path),
              "[CAPTUREINFO]\nCurrent Set=Maps\n\n[Maps]\nCrop Top=0\nCrop Left=0\nCrop Right=1024\nCrop Bottom=768\n"
              "Horz Step=400\nVert Step=300\nHorz Err=0\nVert Err=0\nDelay=250\nHorz Panes=1\nAuto Mode=0\n"
              "Pop Up=1\nMax Auto Error=0\nLoadDir=/home/u/clips\nSaveDir=/home/u/Bilder ä\n");
}

TEST_F(SettingsFile, SavedValuesComeBackAndOtherSetsStayUntouched)
{
    // The comment line and the foreign section come first, so the starts_with check below proves
    // that saving appends after them without touching a byte.
    const std::string other = "; my sets\n[Other]\nDelay=777\nPixel Format=1\n";
    write(other);
    // The whole struct is compared after loading, so only fields that are saved may be changed
    // here, and only within their limits: a delay of 9999 stays below the cap of 10000. Fields
    // that are not written come back equal because both sides start from defaults().
    Settings s = defaults();
    s.captureRect = {-10, 20, 900, 650};
    s.layout = {380, -290, 3, -4};
    s.delay = 9999;
    s.horzPanes = 4;
    s.autoMode = true;
    s.popUp = false;
    s.maxAutoError = -12;
    s.loadDir = "/a";
    s.saveDir = "/b";
    s.scanSource = "sane:test:1";
    SaveSettings(path, "Work", s, false);

    // With true as the second argument, LoadSettings replaces this name with the file's Current
    // Set, here "Work".
    std::string currentSet = "ignored";
    EXPECT_EQ(LoadSettings(path, true, currentSet, defaults()), s);
    EXPECT_EQ(currentSet, "Work");
    EXPECT_TRUE(readFile(path).starts_with(other));

    // The keys that are never written take effect when put into the file by hand.
    currentSet = "Other";
    // With false the name passed in decides, although Current Set in the file still says "Work".
    const Settings o = LoadSettings(path, false, currentSet, defaults());
    EXPECT_EQ(o.delay, 777);
    EXPECT_EQ(o.pixelFormat, PixelFormat::Bit1);
}

TEST_F(SettingsFile, ValuesAreParsedAndLimitedKeyByKey)
{
    using Get = std::function<std::int64_t(const Settings&)>;
    // Wrapping each lambda in one function type lets a table row name the field it checks. Flags
    // widen to 0 or 1, so a single expected number serves for every field.
    const Get delay = [](const Settings& s) { return s.delay; };
    const Get panes = [](const Settings& s) { return s.horzPanes; };
    const Get autoMode = [](const Settings& s) { return s.autoMode; };
    const Get popUp = [](const Settings& s) { return s.popUp; };
    // Values above the limit drop to 8 here and to 9 for reduction24, but exactly 10 is kept by
    // both: Reduction8=9 gives 8, yet Reduction8=10 gives 10. Negative values become 0.
    const Get red8 = [](const Settings& s) { return s.reduction8; };
    const Get red24 = [](const Settings& s) { return s.reduction24; };
    // A number outside 0 to 7 is not clamped but gives the default format: both 8 and -1 end as 5,
    // which is Bit16.
    const Get format = [](const Settings& s) { return std::int64_t(s.pixelFormat); };
    const Get left = [](const Settings& s) { return s.captureRect.left; };
    const Get errors = [](const Settings& s) { return s.maxAutoError; };
    const Get type = [](const Settings& s) { return s.captureType; };
    const Get ddb = [](const Settings& s) { return s.useDDB; };
    const Get wide = [](const Settings& s) { return s.wideSearch; };
    // Numbers out of range move to the nearest limit (Delay=-5 gives 1, Delay=20000 gives 10000),
    // while text that is no number gives the default. That is why "yes" leaves Auto Mode off but
    // Pop Up on. Hexadecimal is read with either prefix, so 0x1F and $1f are both 31. Crop Left,
    // Max Auto Error and Capture Type accept negative values as they are.
    const struct {
        const char* line;
        Get get;
        std::int64_t expected;
    } cases[] = {
        {"Delay=10", delay, 10},           {"Delay=0x1F", delay, 31},         {"Delay=$1f", delay, 31},
        {"Delay=-5", delay, 1},            {"Delay=0", delay, 1},             {"Delay=20000", delay, 10000},
        {"Delay=yes", delay, 250},         {"Delay=", delay, 250},            {"Horz Panes=150", panes, 99},
        {"Horz Panes=-1", panes, 0},       {"Horz Panes=0", panes, 0},        {"Auto Mode=2", autoMode, true},
        {"Auto Mode=yes", autoMode, false}, {"Auto Mode=", autoMode, false},  {"Pop Up=0", popUp, false},
        {"Pop Up=yes", popUp, true},       {"Use DDB=$1", ddb, true},         {"Reduction8=12", red8, 8},
        {"Reduction8=-3", red8, 0},        {"Reduction24=12", red24, 9},      {"Reduction24=9", red24, 9},
        {"Reduction24=-1", red24, 0},
        {"Reduction8=10", red8, 10},       {"Reduction24=10", red24, 10},     {"Reduction8=9", red8, 8},
        {"Reduction24=11", red24, 9},      {"Pixel Format=0", format, 0},     {"Pixel Format=7", format, 7},
        {"Pixel Format=8", format, 5},     {"Pixel Format=-1", format, 5},    {"Crop Left=$10", left, 16},
        {"Crop Left=-30", left, -30},      {"Max Auto Error=-5", errors, -5}, {"Capture Type=-1", type, -1},
        {"Wide Search=0", wide, false},    {"Wide Search=yes", wide, true},
    };
    for (const auto& c : cases) {
        write("[CAPTUREINFO]\n" + std::string(c.line) + "\n");
        std::string currentSet = CaptureInfoSection;
        EXPECT_EQ(c.get(LoadSettings(path, true, currentSet, defaults())), c.expected) << c.line;
    }
}

TEST_F(SettingsFile, ActiveSetIsFoundWhateverItsLetterCase)
{
    // Section names, key names and the value of Current Set all differ in case from what the code
    // writes itself.
    write("[maps]\ndelay=77\n[captureinfo]\ncurrent set=MAPS\n");
    std::string currentSet = CaptureInfoSection;
    Settings s = LoadSettings(path, true, currentSet, defaults());
    // The name keeps the spelling of the Current Set value, not that of the section header.
    EXPECT_EQ(currentSet, "MAPS");
    EXPECT_EQ(s.delay, 77);

    s.delay = 78;
    SaveSettings(path, currentSet, s, false);
    const std::string text = readFile(path);
    // Saving changes the existing line in place and keeps its spelling.
    EXPECT_TRUE(text.starts_with("[maps]\ndelay=78\n")) << text;
    // Two brackets mean that no second [MAPS] or [CAPTUREINFO] section was added beside the
    // lower-case ones.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 2) << text;
}

TEST_F(SettingsFile, ActiveSetWithoutSectionStartsFromDefaults)
{
    const struct {
        const char* currentLine;
        const char* expectedSet;
    } cases[] = {
        {"Current Set=Gone", "Gone"},
        {"Current Set=", "CAPTUREINFO"},           // no name at all
        {"Current Set=a]b", "CAPTUREINFO"},        // no section could hold it
    };
    for (const auto& c : cases) {
        write("[CAPTUREINFO]\n" + std::string(c.currentLine) + "\nDelay=5\n[Other]\nDelay=6\n");
        std::string currentSet = CaptureInfoSection;
        const Settings s = LoadSettings(path, true, currentSet, defaults());
        EXPECT_EQ(currentSet, c.expectedSet) << c.currentLine;
        // A valid name without a section stays active and yields the default 250. An unusable name
        // falls back to CAPTUREINFO and its 5. A 6 would mean that the unrelated section had been
        // read.
        EXPECT_EQ(s.delay, currentSet == "CAPTUREINFO" ? 5 : 250) << c.currentLine;
    }
}

TEST_F(SettingsFile, ARowLengthTakenByNewRowIsStoredAsFree)
{
    GridCounters counters;
    // Loading 0 leaves the row length free. Four joins followed by newRow() then set hrzP to 4,
    // although freeRowLength() still reports true.
    counters.loadHrzP(0);
    for (int i = 0; i < 4; ++i) counters.advanceAfterJoin();
    counters.newRow();
    ASSERT_EQ(counters.hrzP(), 4);

    Settings s = defaults();
    s.horzPanes = counters.hrzP();
    // The last argument decides what is stored: when true, Horz Panes is written as 0 in place of
    // the 4 held in s, so the next session again starts with a free row length.
    SaveSettings(path, CaptureInfoSection, s, counters.freeRowLength());
    // The line breaks on both sides make this match the complete line.
    EXPECT_NE(readFile(path).find("\nHorz Panes=0\n"), std::string::npos);

    std::string currentSet = CaptureInfoSection;
    const Settings next = LoadSettings(path, true, currentSet, defaults());
    EXPECT_EQ(next.horzPanes, 0);
    GridCounters nextCounters;
    nextCounters.loadHrzP(next.horzPanes);
    EXPECT_TRUE(nextCounters.freeRowLength());
}

TEST_F(SettingsFile, AFailedSaveNamesTheFileAndStopsThere)
{
    // The folder cannot be made: a file stands where it should be.
    writeFile((dir.path() / "quiltmark").string(), "x");
    // Caught by hand because the message is checked as well as the type. A plain file in the
    // middle of a path stops root too, so the test does not depend on who runs it.
    try {
        SaveSettings(path, CaptureInfoSection, defaults(), false);
        ADD_FAILURE() << "no error";
    } catch (const CommandError& e) {
        EXPECT_EQ(errorBoxText(e.what()), "Unable to write to " + path + ": Not a directory.");
    }
}

// The settings are written in one piece: a value the file cannot hold leaves it as it was.
TEST_F(SettingsFile, AValueTheFileCannotHoldWritesNothing)
{
    write("[Other]\nk=1\n");
    // Only loadDir is unacceptable; the other values could be written. Saving key by key would
    // leave some of them in the file before the error.
    Settings s = defaults();
    s.loadDir = "/tmp/line\nbreak";
    s.saveDir = "/tmp/saved";
    EXPECT_THROW(SaveSettings(path, CaptureInfoSection, s, false), CommandError);
    EXPECT_EQ(readFile(path), "[Other]\nk=1\n");
}

TEST(SettingsLocation, FollowsXdgConfigHome)
{
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, since the text getenv points to may change with the
    // environment. The pointers serve later only to tell whether the variables existed.
    const std::string restoreXdg = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string restoreHome = savedHome ? savedHome : "";
    ::setenv("HOME", "/home/someone", 1);

    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    // These checks must stay EXPECT: a failing ASSERT would leave the test at once and skip the
    // restoring at its end.
    EXPECT_EQ(settingsFilePath(), "/srv/conf/quiltmark/dedizizu.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);
    // A relative XDG_CONFIG_HOME is ignored, and the result is the same as when it is unset:
    // .config under HOME.
    EXPECT_EQ(settingsFilePath(), "/home/someone/.config/quiltmark/dedizizu.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settingsFilePath(), "/home/someone/.config/quiltmark/dedizizu.ini");

    // No else is needed here because the variable is already unset at this point, whereas HOME
    // still holds the made-up folder.
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", restoreXdg.c_str(), 1);
    if (savedHome) ::setenv("HOME", restoreHome.c_str(), 1);
    else ::unsetenv("HOME");
}

// ---- Select Settings and Delete Settings ----

class SettingsSets : public SettingsFile {
protected:
    // Each section has its own Delay (500, 900, 42, 33), so the delay that gets applied reveals
    // which section was read.
    const std::string sets =
        "[CAPTUREINFO]\nCurrent Set=Maps\nDelay=500\n"
        "[Maps]\nDelay=900\nCrop Left=100\nPixel Format=7\n"
        "[a=b]\nDelay=42\n"
        "[Other]\nDelay=33\n";
    FakeChooser chooser;
    FakeHost host;
    FakePrompter prompter;
    // Agrees with Current Set in the file, as it would after a load. Select changes this string;
    // Delete must leave it alone.
    std::string currentSet = "Maps";

    void SetUp() override { write(sets); }
};

TEST_F(SettingsSets, SelectLoadsTheChosenSetAndPlacesTheWindow)
{
    chooser.typed = "other";
    SelectSettings1Click(path, defaults(), currentSet, chooser, host);

    EXPECT_EQ(chooser.shownNames, (std::vector<std::string>{"CAPTUREINFO", "Maps", "a=b", "Other"}));
    EXPECT_EQ(chooser.shownCurrent, "Maps");
    EXPECT_EQ(currentSet, "other");
    // The active set's values are stored before the chosen set is read; the caption keeps its
    // status.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"store Maps for other", "apply", "convert", "place", "caption"}));
    EXPECT_EQ(host.applied.delay, 33);
    // [Other] has no Pixel Format, so the default applies; the 7 of the previously active set must
    // not carry over.
    EXPECT_EQ(host.converted, PixelFormat::Bit16);
    // The fake host merely records the store call, so any change in the file would come from the
    // command itself.
    EXPECT_EQ(readFile(path), sets);  // selecting writes nothing
}

TEST_F(SettingsSets, SelectTurnsEqualsSignsIntoDashes)
{
    const struct {
        const char* typed;
        const char* set;
        int delay;
    } cases[] = {
        {"a=b", "a-b", 250},        // a new set, not the section a=b
        {"  New one ", "New one", 250},
        {"MAPS", "MAPS", 900},
    };
    // The rows run in sequence on one currentSet, so each selection starts from the set chosen
    // before it. A delay of 42 in the first row would show that [a=b] had been read.
    for (const auto& c : cases) {
        chooser.typed = c.typed;
        SelectSettings1Click(path, defaults(), currentSet, chooser, host);
        EXPECT_EQ(currentSet, c.set) << c.typed;
        EXPECT_EQ(host.applied.delay, c.delay) << c.typed;
    }
}

TEST_F(SettingsSets, CancelReadsTheActiveSetAgain)
{
    chooser.typed.reset();
    SelectSettings1Click(path, defaults(), currentSet, chooser, host);
    EXPECT_EQ(currentSet, "Maps");
    // [Maps] gives only Crop Left, so 100 replaces the left edge and the other three edges come
    // from the defaults.
    EXPECT_EQ(host.applied.captureRect, (Rect{100, 0, ScreenW, ScreenH}));
    EXPECT_EQ(host.applied.delay, 900);
    EXPECT_EQ(host.converted, PixelFormat::Bit32);
}

TEST_F(SettingsSets, SelectRefusesNamesNoSectionCanHold)
{
    for (const char* typed : {"", "   ", "x]y", "two\nlines"}) {
        chooser.typed = typed;
        EXPECT_THROW(SelectSettings1Click(path, defaults(), currentSet, chooser, host), CommandError) << typed;
        EXPECT_EQ(currentSet, "Maps");
        // The list is not cleared between names, so a call made for any of them would show. The
        // refusal has to come before the active set is stored or replaced.
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST_F(SettingsSets, DeleteIsRefusedSilentlyForTheDefaultAndActiveSetsAndCancel)
{
    const struct {
        std::optional<std::string> typed;
    } cases[] = {{std::nullopt}, {"CAPTUREINFO"}, {"captureinfo"}, {" CaptureInfo"}, {"Maps"}, {"mAPS"},
                 {""}, {"x]y"}};
    for (const auto& c : cases) {
        chooser.typed = c.typed;
        // Unlike Select, an unusable name causes no exception here. The comparison with the
        // protected names ignores case and surrounding blanks, as " CaptureInfo" shows.
        DeleteSettings1Click(path, currentSet, chooser, prompter);
        EXPECT_EQ(prompter.asked, 0) << c.typed.value_or("(cancel)");
    }
    // The dialog opens for every row, so the refusals depend on the answer given in it.
    EXPECT_EQ(chooser.openings, int(std::size(cases)));
    EXPECT_EQ(readFile(path), sets);
}

TEST_F(SettingsSets, DeleteAsksAndErasesOnlyThatSection)
{
    // The rows build on each other because the file is not rewritten between them: the third
    // expects [a=b] to be gone already. Here "a=b" keeps its equals sign, so such a section can be
    // deleted though Select cannot reach it. A name without a section is still asked about, and
    // then nothing changes.
    const struct {
        const char* typed;
        bool answer;
        std::string expected;
    } cases[] = {
        {"other", false, sets},
        {"a=b", true, "[CAPTUREINFO]\nCurrent Set=Maps\nDelay=500\n[Maps]\nDelay=900\nCrop Left=100\nPixel Format=7\n"
                      "[Other]\nDelay=33\n"},
        {"other", true, "[CAPTUREINFO]\nCurrent Set=Maps\nDelay=500\n[Maps]\nDelay=900\nCrop Left=100\n"
                        "Pixel Format=7\n"},
        {"Nowhere", true, "[CAPTUREINFO]\nCurrent Set=Maps\nDelay=500\n[Maps]\nDelay=900\nCrop Left=100\n"
                          "Pixel Format=7\n"},
    };
    for (const auto& c : cases) {
        chooser.typed = c.typed;
        prompter.answer = c.answer;
        prompter.asked = 0;
        DeleteSettings1Click(path, currentSet, chooser, prompter);
        EXPECT_EQ(prompter.asked, 1) << c.typed;
        EXPECT_EQ(prompter.caption, "Delete Section");
        // The question repeats the name as typed, so "other" appears even though the section is
        // spelled "Other".
        EXPECT_EQ(prompter.text, std::string("Delete section ") + c.typed);
        EXPECT_EQ(prompter.icon, BoxIcon::None);
        EXPECT_EQ(prompter.buttons, BoxButtons::OkCancel);
        EXPECT_EQ(readFile(path), c.expected) << c.typed;
    }
    EXPECT_EQ(currentSet, "Maps");
}
