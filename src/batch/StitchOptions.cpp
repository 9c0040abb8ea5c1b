/*
 * Turns the words of a `quiltmark stitch` command line into a plan whose numbers suit the Clips.
 * The steps run in order: parseStitchArguments records what was typed, planStitch lays it over the
 * settings set and the defaults, checkStitchJob tests what can be judged without the Clips'
 * pixels, and fitPlanToClips finishes once their size is known. They share no state beyond the
 * StitchJob and StitchPlan handed along. A problem ends the step it is found in with a
 * CommandError, so later steps rely on the ranges checked earlier.
 */
#include "batch/StitchOptions.h"

#include "core/CommandError.h"
#include "files/SaveCommand.h"
#include "platform/IniFile.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

namespace qm {

namespace {

// Accepts text only if the whole of it is one decimal number that fits 32 bits. The option name is
// passed along just for the messages.
std::int32_t parseNumber(const std::string& option, const std::string& text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Tested before the general failure below, which would catch this case too and call the text
    // no number at all. With ptr at the end, 99999999999 is reported as out of range, while
    // 99999999999x falls through to the other message.
    if (ec == std::errc::result_out_of_range && ptr == end)
        throw CommandError(option + " " + text + " is out of range: whole numbers here run from " +
                           std::to_string(std::numeric_limits<std::int32_t>::min()) + " to " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()));
    // from_chars skips no leading space and takes no plus sign, so " 5" and "+5" fail here. For
    // "12px" it succeeds with 12 but stops at the p, which the ptr test catches.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw CommandError(option + " needs a whole number, not \"" + text + "\"");
    return value;
}

// Splits at the first comma and leaves the rest to parseNumber: "400,300" gives {400, 300}, "400,"
// fails on its empty second half, and "1,2,3" fails because "2,3" is not a number.
Point parsePair(const std::string& option, const std::string& text)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw CommandError(option + " needs two numbers X,Y, not \"" + text + "\"");
    return {parseNumber(option, text.substr(0, comma)), parseNumber(option, text.substr(comma + 1))};
}

std::string pairText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

// Walks the arguments once, sorting each into a Clip name or an option. Only the form of a value
// is checked here; ranges wait for checkStitchJob and fitPlanToClips. An option given twice keeps
// its last value, while Clips pile up in the order typed, which is their grid order.
StitchJob parseStitchArguments(const std::vector<std::string>& args)
{
    StitchJob job;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" and an empty argument count as Clip names. After "--" everything does, so a
        // file whose name starts with a dash can still be given.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            job.clips.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::optional<std::string> inlineValue;
        // Only names with two dashes are split, so "-o=map.png" stays whole and ends as an unknown
        // option. The cut is at the first equals sign: "--output=a=b.png" yields "a=b.png".
        // "--output=" yields an empty value, which differs from having none.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Call this at most once per option: without an inline value it advances the loop's own
        // index, so that the value is not read again as a Clip. The next argument is taken even
        // when it starts with a dash, which is what lets "--drift -3,2" work.
        const auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw CommandError(arg + " needs a value");
            return args[++i];
        };
        // Run before the field is set, so "--force=1" is refused instead of having its value
        // silently dropped.
        const auto flag = [&] {
            if (inlineValue) throw CommandError(arg + " takes no value");
        };
        // Help does not stop the loop, so a bad argument after it still raises an error.
        // checkStitchJob does not look at job.help, so the caller must act on it first or a bare
        // --help fails for want of Clips.
        if (arg == "-h" || arg == "--help") flag(), job.help = true;
        else if (arg == "-o" || arg == "--output") job.output = value();
        else if (arg == "--columns") job.columns = parseNumber(arg, value());
        else if (arg == "--step") job.step = parsePair(arg, value());
        else if (arg == "--drift") job.drift = parsePair(arg, value());
        else if (arg == "--errors") job.errors = parseNumber(arg, value());
        else if (arg == "--reduction") job.reduction = parseNumber(arg, value());
        else if (arg == "--set") job.settingsSet = value();
        else if (arg == "--no-wide") flag(), job.noWide = true;
        else if (arg == "--force") flag(), job.force = true;
        else throw CommandError("unknown option " + arg + " (quiltmark stitch --help lists them)");
    }
    return job;
}

// Works from the weakest source to the strongest: the plan starts with its defaults, the settings
// set overwrites them, and the options come last. Moving the set's block below the options would
// let it undo them.
StitchPlan planStitch(const StitchJob& job, const std::string& iniPath)
{
    StitchPlan plan;
    if (job.settingsSet) {
        const std::string& set = *job.settingsSet;
        const IniFile ini(iniPath);
        if (!IniDocument::canHoldSectionName(set) || !ini.document().hasSection(set))
            throw CommandError("the settings file " + iniPath + " has no settings set \"" + set + "\"");
        // Each call passes the plan's current value as the fallback for its key.
        const auto integer = [&](const char* key, std::int32_t fallback) {
            return ini.readInteger(set, key, fallback);
        };
        plan.layout.horzStep = integer("Horz Step", plan.layout.horzStep);
        plan.layout.vertStep = integer("Vert Step", plan.layout.vertStep);
        plan.layout.horzErr = integer("Horz Err", plan.layout.horzErr);
        plan.layout.vertErr = integer("Vert Err", plan.layout.vertErr);
        // Naming a set counts as giving steps, so fitPlanToClips will not halve them for small
        // Clips but raises an error if they do not suit.
        plan.stepsGiven = true;
        // Numbers from the set are brought into range here, whereas those typed as options are
        // left as they are for checkStitchJob to refuse.
        plan.columns = std::clamp(integer("Horz Panes", plan.columns), CounterMin, CounterMax);
        plan.errors = std::max(integer("Max Auto Error", plan.errors), 0);
        plan.reduction = limitedReduction(integer("Reduction24", plan.reduction), 9);
        plan.noBmpConvert = ini.readBool(set, "No BMP Convert", plan.noBmpConvert);
        plan.wideSearch = ini.readBool(set, "Wide Search", plan.wideSearch);
    }
    if (job.columns) plan.columns = *job.columns;
    if (job.step) {
        plan.layout.horzStep = job.step->x;
        plan.layout.vertStep = job.step->y;
        plan.stepsGiven = true;
    }
    if (job.drift) {
        plan.layout.horzErr = job.drift->x;
        plan.layout.vertErr = job.drift->y;
    }
    // errorsGiven is set here and not for the set's value: fitPlanToClips refuses a typed budget
    // that is too large but quietly lowers one from the set or the default.
    if (job.errors) {
        plan.errors = *job.errors;
        plan.errorsGiven = true;
    }
    if (job.reduction) plan.reduction = *job.reduction;
    // The option can only switch the wide search off; without it the set's choice stands.
    if (job.noWide) plan.wideSearch = false;
    plan.force = job.force;
    return plan;
}

// Judges the merged plan, so a value that came from the settings set can also be refused, under
// the name of the matching option. The counts of Clips are tested first because the grid
// arithmetic below divides by a number derived from them.
void checkStitchJob(const StitchJob& job, const StitchPlan& plan)
{
    const std::size_t n = job.clips.size();
    if (n == 0) throw CommandError("no Clips given (quiltmark stitch CLIP... -o PICTURE)");
    if (n == 1) throw CommandError("only one Clip given: stitching needs at least two");
    if (job.output.empty()) throw CommandError("no output file given (-o PICTURE)");
    if (plan.columns < 0 || plan.columns > CounterMax)
        throw CommandError("--columns must be 0 to " + std::to_string(CounterMax) + ", not " +
                           std::to_string(plan.columns));
    if (std::size_t(plan.columns) > n)
        throw CommandError("--columns " + std::to_string(plan.columns) + " is more than the " + std::to_string(n) +
                           " Clips given");
    // The grid counts columns and rows up to 99.
    const std::size_t perRow = plan.columns == 0 ? n : std::size_t(plan.columns);
    // Rounds up so that a part-filled last row counts: 7 Clips at 3 per row give (7 + 2) / 3 = 3
    // rows. perRow cannot be 0, as n is at least 2 by now.
    const std::size_t rows = (n + perRow - 1) / perRow;
    if (perRow > CounterMax + 1 || rows > CounterMax + 1)
        throw CommandError("too many Clips: a grid holds at most " + std::to_string(CounterMax + 1) +
                           " columns and rows");
    if (plan.errors < 0) throw CommandError("--errors must be 0 or more, not " + std::to_string(plan.errors));
    if (plan.reduction < 0 || plan.reduction > TrueColourReduction)
        throw CommandError("--reduction must be 0 to 10, not " + std::to_string(plan.reduction));

    const std::string ext = upperExtension(job.output);
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("cannot write \"" + job.output + "\": the name must end in .bmp, .gif or .png");
    if (ext == ".GIF" && plan.reduction == int(Reduction::Plain8Bit))
        throw CommandError("--reduction 9 cannot make a GIF file; use 0 to 8");
    // A bare name such as map.png has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder = std::filesystem::path(job.output).parent_path();
    const std::string folderName = folder.empty() ? std::string(".") : folder.string();
    // With an error code passed, is_directory returns false on failure instead of throwing, so the
    // user gets the CommandError below and not a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(folderName, ec))
        throw CommandError("cannot write \"" + job.output + "\": there is no folder " + folderName);
    // Creating a file in a folder takes search permission as well as write permission.
    if (::access(folderName.c_str(), W_OK | X_OK) != 0)
        throw CommandError("cannot write \"" + job.output + "\": the folder " + folderName + " is not writable");
}

// Widened before multiplying, as the product of two ints can overflow. The division rounds down:
// 640x480 gives 30720, and a Clip of fewer than 10 pixels gives 0.
std::int64_t mostErrors(int clipWidth, int clipHeight) { return std::int64_t(clipWidth) * clipHeight / 10; }

// Changes the plan in place and expects one that passed checkStitchJob, since a negative error
// budget is not caught here.
void fitPlanToClips(StitchPlan& plan, int clipWidth, int clipHeight)
{
    GridLayout& l = plan.layout;
    if (!plan.stepsGiven) {
        // Each axis is judged alone: with default steps 400,300, Clips of 640x200 keep 400 across
        // and get 100 down. A Clip one pixel wide or high gets a step of 1, which the overlap test
        // below still refuses.
        if (l.horzStep >= clipWidth) l.horzStep = std::max(1, clipWidth / 2);
        if (l.vertStep >= clipHeight) l.vertStep = std::max(1, clipHeight / 2);
    }
    const Point step{l.horzStep, l.vertStep}, drift{l.horzErr, l.vertErr};
    const std::string size = std::to_string(clipWidth) + "x" + std::to_string(clipHeight);
    if (step.x < 1 || step.x >= clipWidth || step.y < 1 || step.y >= clipHeight)
        throw CommandError("the step " + pairText(step) + " does not suit Clips of " + size +
                           ": neighbours must overlap, so steps run from 1 to " + std::to_string(clipWidth - 1) +
                           " across and 1 to " + std::to_string(clipHeight - 1) + " down");
    // Drifts may be negative, so their size is what counts. They are widened first because the
    // lowest 32-bit value, which parseNumber accepts, has no positive counterpart in 32 bits.
    if (std::abs(std::int64_t(drift.x)) >= clipWidth || std::abs(std::int64_t(drift.y)) >= clipHeight)
        throw CommandError("the drift " + pairText(drift) + " does not suit Clips of " + size +
                           ": it must be smaller than a Clip");
    const std::int64_t most = mostErrors(clipWidth, clipHeight);
    if (plan.errors > most && plan.errorsGiven)
        throw CommandError("--errors " + std::to_string(plan.errors) + " does not suit Clips of " + size +
                           ": it runs from 0 to " + std::to_string(most) +
                           ", a tenth of a Clip's pixels, as no place where more of them differ fits");
    // Reached with a larger budget only when it was not typed: the default 100 becomes 40 for
    // Clips of 20x20. The cast back loses nothing, as the result never exceeds plan.errors.
    plan.errors = std::int32_t(std::min<std::int64_t>(plan.errors, most));
}

// Returns a string literal, so the caller frees nothing. The ranges and defaults are typed out,
// not built from StitchPlan or CounterMax; a change there must be repeated in this text.
const char* stitchHelpText()
{
    return "Usage: quiltmark stitch [options] CLIP... -o PICTURE\n"
           "\n"
           "Joins clip files (BMP, GIF or PNG, all of one size and pixel format) into one Picture, in grid\n"
           "order: left to right, then row by row. Each Clip goes to its grid cell, one step on from the\n"
           "Clip before it (or from the first Clip of the row above), then the best-fit search moves it\n"
           "by up to 4 pixels, and where it still fits poorly the wide search looks for its place over\n"
           "the whole Picture. The second Clip of the first row and the first Clip of the second row\n"
           "teach the grid its steps. Needs no display.\n"
           "\n"
           "Options:\n"
           "  -o, --output PICTURE  the file to write; .bmp, .gif or .png chooses the type\n"
           "  --columns N           Clips per row, 0 to 99; 0 puts all Clips in one row (default 1: every\n"
           "                        Clip below the last)\n"
           "  --step X,Y            starting steps: X across from column to column, Y down from row to row\n"
           "                        (default 400,300, or half the Clip's size for smaller Clips)\n"
           "  --drift X,Y           starting drifts: X across per row, Y down per column (default 0,0)\n"
           "  --errors N            the most unequal pixels a place may have and still fit, 0 to a tenth\n"
           "                        of a Clip's pixels (default 100; 0 joins every Clip at its grid\n"
           "                        cell without searching)\n"
           "  --no-wide             only the best-fit search: no wide search\n"
           "  --force               join a Clip that fits nowhere at its grid cell instead of failing\n"
           "  --reduction N         colour reduction when saving, 0 to 10 as the setting Reduction24\n"
           "                        (default 10: every colour; 7 writes 256 colours chosen for the\n"
           "                        Picture, as the window does by default)\n"
           "  --set NAME            take steps, drifts, Hrz Clips, Max Auto Error, Reduction24,\n"
           "                        No BMP Convert and Wide Search from this settings set of the\n"
           "                        settings file; the options above override them\n"
           "  -h, --help            this text\n"
           "\n"
           "Prints each Clip's place and mismatch count. The Picture ends at the last column and row a\n"
           "Clip covers. Ends with status 1 and names the Clip when one fits nowhere, or when part of a\n"
           "Clip would fall outside the Picture; nothing is written then, and the output file is never\n"
           "left half written.\n"
           "\n"
           "Example:\n"
           "  quiltmark stitch --columns 3 shot-*.png -o map.png\n";
}

}  // namespace qm
