/*
 * Pins down the rules behind the window that can be checked without opening one: the switch
 * search, the caption, the pixel format for a display, the side panel, and the texts for help and
 * version. The functions are called with plain values and their results compared, so the tests
 * share no state and can run in any order. Where a rule has limits or several spellings, a table
 * of cases lists inputs beside expected results, and the failing input is usually printed. Texts
 * are compared character by character, spaces included.
 */
#include "app/CommandLine.h"
#include "app/WindowRules.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qm;

// The letter matches in either case after a single / or -, and rest is whatever follows it in the
// same argument, so "/hidden" gives "idden". In the last case "file.png" and "/x" are passed over
// and "-h" ends the search. Had "/hz" been taken instead, rest would be "z".
TEST(FindSwitch, HiddenSwitchForms)
{
    const struct { std::vector<std::string> args; bool found; std::string rest; } cases[] = {
        {{"/h"}, true, ""},
        {{"-H"}, true, ""},
        {{"/hidden"}, true, "idden"},
        {{"-Hx"}, true, "x"},
        {{"h"}, false, ""},
        {{"-"}, false, ""},
        {{"--h"}, false, ""},
        {{"/x"}, false, ""},
        {{}, false, ""},
        {{"file.png", "/x", "-h", "/hz"}, true, ""},  // the first match wins
    };
    for (const auto& c : cases) {
        const SwitchMatch m = FindSwitch(c.args, 'H');
        // The case without arguments has no args[0] to print, hence the check before indexing.
        EXPECT_EQ(m.found, c.found) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(m.rest, c.rest);
    }
}

TEST(Caption, SettingsPartAndStatus)
{
    // Only the exact spelling "CAPTUREINFO" drops the Settings part; the lower-case name is shown
    // like any other set. The space after "Quiltmark" stays even when the status is empty.
    EXPECT_EQ(captionText("CAPTUREINFO", "Empty"), "Quiltmark  [Empty]");
    EXPECT_EQ(captionText("Maps", "Clip available"), "Quiltmark , Settings: Maps [Clip available]");
    EXPECT_EQ(captionText("Maps", ""), "Quiltmark , Settings: Maps");
    EXPECT_EQ(captionText("captureinfo", "Empty"), "Quiltmark , Settings: captureinfo [Empty]");
    EXPECT_EQ(captionText("CAPTUREINFO", ""), "Quiltmark ");
    EXPECT_EQ(captionText("CAPTUREINFO", "Testing -4:-3", "Busy: best-fit search, 2 waiting"),
              "Quiltmark  [Testing -4:-3] (Busy: best-fit search, 2 waiting)");
}

TEST(DisplayFacts, PixelFormatFromTheDisplay)
{
    // This count needs 33 bits, so it must be passed as a 64-bit value; in 32 bits it would become
    // 0.
    EXPECT_EQ(pixelFormatForDisplay(std::uint64_t(1) << 32, false), PixelFormat::Bit24);
    EXPECT_EQ(pixelFormatForDisplay(std::uint64_t(1) << 24, false), PixelFormat::Bit24);
    EXPECT_EQ(pixelFormatForDisplay(65536, false), PixelFormat::Bit16);
    EXPECT_EQ(pixelFormatForDisplay(256, false), PixelFormat::Bit8);
    EXPECT_EQ(pixelFormatForDisplay(256, true), PixelFormat::Bit8);
}

TEST(SidePanel, Thresholds)
{
    // Designed: window 660, Status 108, Settings 204: thresholds 660, 552 and 348.
    const struct { int h; SidePanelVisibility v; } cases[] = {
        {661, {true, true, true}},  {660, {false, true, true}}, {553, {false, true, true}},
        {552, {false, false, true}}, {349, {false, false, true}}, {348, {false, false, false}},
    };
    // A part shows only when the height is above its threshold. The thresholds are 660, then 660 -
    // 108 = 552, then 552 - 204 = 348, and the table tries each one at its value and one pixel
    // above.
    for (const auto& c : cases) EXPECT_EQ(sidePanelVisibility(c.h, 660, 108, 204), c.v) << c.h;
}

TEST(KeyboardHelp, TwentyFiveLinesWithTheBlankOnesWhereTheyBelong)
{
    std::vector<std::string> lines;
    std::istringstream in(keyboardHelpText());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Must be an ASSERT: the checks below index up to lines[24].
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "--- Keyboard Help ---");
    for (int empty : {9, 17, 21, 23}) EXPECT_EQ(lines[empty - 1], "") << empty;
    EXPECT_EQ(lines[23], " ");
    EXPECT_EQ(lines[24], " ");
    EXPECT_EQ(lines[21], "- Use quick buttons and popup menus for other functions -");
}

TEST(CommandLine, VersionAndHelpAreAnsweredBeforeAnyWindow)
{
    EXPECT_EQ(versionText(), std::string("Quiltmark ") + QUILTMARK_VERSION + "\n");
    EXPECT_NE(usageText().find("-h "), std::string::npos) << "the usage says how to start in the tray";
    // The two options must match as whole words, so "--versions" asks for nothing. Other arguments
    // before them are skipped, and nullopt means that the program carries on and starts normally.
    const struct { std::vector<std::string> args; std::optional<std::string> text; } cases[] = {
        {{"--version"}, versionText()},
        {{"--help"}, usageText()},
        {{"-h", "--version"}, versionText()},
        {{"--help", "--version"}, usageText()},  // the first one asked
        {{}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"/help"}, std::nullopt},  // the hidden switch, as ever
        {{"--versions"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(informationRequested(c.args), c.text) << ::testing::PrintToString(c.args);
}
