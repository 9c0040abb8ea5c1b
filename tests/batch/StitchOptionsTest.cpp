/*
 * Checks how a stitch command line becomes a plan, in three steps that each refuse bad input with
 * a CommandError. parseStitchArguments() turns the arguments into a StitchJob, planStitch() lays
 * that job over a settings set read from an ini file, and fitPlanToClips() then adjusts the plan
 * in place to the Clip size. The plan also carries whether steps and errors were given, because
 * the last step refuses some given values that it would otherwise merely lower.
 */
#include "batch/StitchOptions.h"
#include "core/CommandError.h"

#include "../settings/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

TEST(StitchOptions, ReadsEveryOptionInEitherSpelling)
{
    // A value may follow its option or be joined to it with "=", and one that starts with a minus,
    // such as -2,4, still counts as the value. Clips may stand among the options, and after --
    // even -c.png is a Clip.
    const StitchJob job = parseStitchArguments({"a.png", "--columns", "3", "--step=250,170", "--drift", "-2,4",
                                                "--errors=7", "--reduction", "0", "--set", "Maps", "--no-wide",
                                                "--force", "b.png", "-o", "out.png", "--", "-c.png"});
    EXPECT_EQ(job.clips, (std::vector<std::string>{"a.png", "b.png", "-c.png"}));
    EXPECT_EQ(job.output, "out.png");
    EXPECT_EQ(job.columns, 3);
    EXPECT_EQ(job.step, (Point{250, 170}));
    EXPECT_EQ(job.drift, (Point{-2, 4}));
    EXPECT_EQ(job.errors, 7);
    EXPECT_EQ(job.reduction, 0);
    EXPECT_EQ(job.settingsSet, "Maps");
    EXPECT_TRUE(job.noWide && job.force && !job.help);
    EXPECT_TRUE(parseStitchArguments({"--help"}).help);
}

TEST(StitchOptions, RefusesWhatItCannotRead)
{
    // In turn: a missing value, no number, a number with a tail, one coordinate, an empty second
    // one, one too many, a number beyond 32 bits, a value for a plain switch, and two unknown
    // options.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--columns"},
                                                                                      {"--columns", "x"},
                                                                                      {"--columns", "3x"},
                                                                                      {"--step", "400"},
                                                                                      {"--step", "400,"},
                                                                                      {"--drift", "1,2,3"},
                                                                                      {"--errors", "99999999999"},
                                                                                      {"--force=1"},
                                                                                      {"--colour"},
                                                                                      {"-x"}}) {
        EXPECT_THROW(parseStitchArguments(args), CommandError) << args[0];
    }
}

// The command line wins over the settings set, which wins over the defaults.
TEST(StitchOptions, SettingsSetUnderTheCommandLine)
{
    test::TempDir dir;
    const std::string ini = dir.file("dedizizu.ini");
    test::writeFile(ini, "[CAPTUREINFO]\n[Maps]\nHorz Step=380\nVert Step=290\nHorz Err=3\nVert Err=-1\n"
                         "Horz Panes=4\nMax Auto Error=12\nReduction24=12\nNo BMP Convert=1\nWide Search=0\n");
    // With no --set the ini file has no say, although it holds a [Maps] section: columns stay 1,
    // not 4.
    const StitchPlan defaults = planStitch(parseStitchArguments({}), ini);
    EXPECT_EQ(defaults.layout, (GridLayout{400, 300, 0, 0}));
    EXPECT_EQ(defaults.columns, 1);
    EXPECT_EQ(defaults.errors, 100);
    EXPECT_EQ(defaults.reduction, 10) << "the command line writes every colour unless told otherwise";
    EXPECT_TRUE(defaults.wideSearch);
    EXPECT_FALSE(defaults.stepsGiven);

    // Set names match whatever their case, so "maps" finds [Maps]. Its Reduction24 of 12 comes out
    // as 9, while the 7 of the next set passes unchanged.
    const StitchPlan fromSet = planStitch(parseStitchArguments({"--set", "maps"}), ini);
    EXPECT_EQ(fromSet.layout, (GridLayout{380, 290, 3, -1}));
    EXPECT_EQ(fromSet.columns, 4);
    EXPECT_EQ(fromSet.errors, 12);
    EXPECT_EQ(fromSet.reduction, 9);
    test::writeFile(dir.file("colours.ini"), "[CAPTUREINFO]\n[Colours]\nReduction24=7\nMax Auto Error=-5\n");
    const StitchPlan colours = planStitch(parseStitchArguments({"--set", "Colours"}), dir.file("colours.ini"));
    EXPECT_EQ(colours.reduction, 7);
    EXPECT_EQ(colours.errors, 0) << "the window searches nothing at 0 or less";
    EXPECT_TRUE(fromSet.noBmpConvert && fromSet.stepsGiven && !fromSet.wideSearch);

    // A 0 given for the columns still beats the set's 4, so it is not taken for an absent option.
    // No --drift is given, so 3,-1 comes from the set.
    const StitchPlan mixed =
        planStitch(parseStitchArguments({"--set", "Maps", "--step", "10,20", "--columns", "0", "--errors", "5"}), ini);
    EXPECT_EQ(mixed.layout, (GridLayout{10, 20, 3, -1}));
    EXPECT_EQ(mixed.columns, 0);
    EXPECT_EQ(mixed.errors, 5);
    // Only errors from the command line count as given; fitPlanToClips() relies on this to choose
    // between refusing and lowering.
    EXPECT_TRUE(mixed.errorsGiven && !fromSet.errorsGiven);

    EXPECT_THROW(planStitch(parseStitchArguments({"--set", "Other"}), ini), CommandError);
    EXPECT_THROW(planStitch(parseStitchArguments({"--set", "Maps"}), dir.file("none.ini")), CommandError);
}

// Starting steps: defaults too large for small Clips shrink to half a Clip; steps given must
// leave neighbours overlapping. Errors run up to a tenth of a Clip's pixels: beyond, --errors
// is refused and a settings set's value is lowered to the top, which searches alike.
TEST(StitchOptions, PlanFitsTheClips)
{
    StitchPlan plan;
    fitPlanToClips(plan, 320, 240);
    EXPECT_EQ(plan.layout, (GridLayout{160, 120, 0, 0}));
    plan = StitchPlan{};
    fitPlanToClips(plan, 1920, 1080);
    EXPECT_EQ(plan.layout, (GridLayout{400, 300, 0, 0}));
    // Zero and negative steps are refused, and so is a step of 320 on Clips 320 wide: neighbours
    // would touch without overlapping. The last two have good steps but a drift as large as a
    // whole Clip.
    for (const GridLayout bad :
         {GridLayout{0, 100, 0, 0}, GridLayout{-5, 100, 0, 0}, GridLayout{320, 100, 0, 0},
          GridLayout{100, 100000, 0, 0}, GridLayout{100, 100, 320, 0}, GridLayout{100, 100, 0, -240}}) {
        StitchPlan given;
        given.layout = bad;
        given.stepsGiven = true;
        EXPECT_THROW(fitPlanToClips(given, 320, 240), CommandError) << bad.horzStep << "," << bad.vertStep;
    }
    struct ErrorsCase {
        std::int32_t errors;
        bool given;
        std::optional<std::int32_t> fitted;  // nothing: refused
    };
    // The top for 320 by 240 is 76800 / 10 = 7680. A given 7681 is one too many and throws, while
    // the huge value not marked as given becomes 7680.
    for (const ErrorsCase c :
         {ErrorsCase{7680, true, 7680}, ErrorsCase{7681, true, {}}, ErrorsCase{2147483647, true, {}},
          ErrorsCase{2147483647, false, 7680}, ErrorsCase{0, true, 0}}) {
        StitchPlan plan;
        plan.errors = c.errors;
        plan.errorsGiven = c.given;
        if (!c.fitted) {
            EXPECT_THROW(fitPlanToClips(plan, 320, 240), CommandError) << c.errors;
            continue;
        }
        fitPlanToClips(plan, 320, 240);
        EXPECT_EQ(plan.errors, *c.fitted);
    }
}

}  // namespace
}  // namespace qm
