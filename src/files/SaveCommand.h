#pragma once

#include "core/BackgroundWork.h"
#include "core/CommandError.h"
#include "image/Bitmap.h"
#include "image/GifImage.h"
#include "platform/FileDialogs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// What saving needs of the window while it runs. The reduction and the writing are long
// work: by default they run where they are asked for.
class SaveHost : public LongWorkRunner {
public:
    // Shows the status in brackets in the window title.
    virtual void ShowStatus(const std::string& status) = 0;
    void runLong(const std::string&, const std::function<void(Progress&)>& work) override { work(unwatchedProgress()); }
};

// The save dialog's filter, as the dialog shows it. Its last entry writes a PNG file with
// every colour whatever the reduction settings say.
inline constexpr const char* SavePictureFilter =
    "All (*.bmp;*.gif, *.png)|*.bmp; *.gif;*.png|Bitmaps (*.bmp)|*.bmp|GifFiles (*.gif)|*.gif|PngFiles)*.png)|*.png"
    "|PNG true colour (*.png)|*.png";
inline constexpr std::size_t TrueColourFilterIndex = 4;

// The reduction value that keeps every colour: 24-bit PNG and BMP files; GIF files, which
// cannot hold them, are reduced with Reduction::Quantize.
inline constexpr std::uint8_t TrueColourReduction = 10;

// A reduction setting as read from the settings file: values below 0 take 0, TrueColourReduction
// stays, and other values above highest (8 for Reduction8, 9 for Reduction24) take highest.
inline std::uint8_t limitedReduction(std::int32_t value, int highest)
{
    return std::uint8_t(value == TrueColourReduction ? value : std::clamp(value, 0, highest));
}

// Window state the save reads and changes.
struct SaveState {
    const Bitmap& Picture;      // written as it is or as a reduced copy; never changed
    int JoinCount;              // nothing happens while it is 0
    bool& PictureUnsaved;       // cleared once the chosen file or the fallback file is written
    std::string& SaveDir;       // the dialog's folder; becomes the chosen file's folder
    std::string& SaveFileName;  // the dialog's remembered file name (New clears it)
};

// Settings and display facts the save only reads.
struct SaveOptions {
    bool NoBmpConvert = false;
    std::uint8_t Reduction8 = 7;
    std::uint8_t Reduction24 = 7;
    std::uint64_t DisplayColorCount = 1ull << 24;
    bool PaletteDevice = false;
    std::vector<Color> PaletteBuffer;  // the entries of the logical palette
    int CaptureType = 1;
    // The name a failed conversion leaves the Picture under when it is free; empty means
    // failFilePath().
    std::string FailFile;
    // Keep every colour whatever Reduction8 and Reduction24 say (the dialog's true-colour choice).
    bool TrueColour = false;
};

// The reduction the save applies: TrueColour gives TrueColourReduction; Reduction24 9 (the
// plain halftone conversion) holds on every display; otherwise Reduction8 on a display of
// exactly 256 colours and Reduction24 on every other.
std::uint8_t effectiveReduction(const SaveOptions& settings);

// Where a failed conversion leaves the Picture: FAILFILE.BMP in the user's home folder. When a
// file has that name already, the fallback is FAILFILE-<date>-<time>.BMP beside it, so one
// failed save never overwrites the only copy of an earlier Picture.
std::string failFilePath();

// The file's type as the save decides it: its extension in upper case (".BMP", ".GIF",
// ".PNG"), empty when the file name has no dot.
std::string upperExtension(const std::string& path);

// Which step of a conversion-path save failed, for the save button's status.
enum class SaveStep { Converting, Writing };

// A conversion-path save that failed in one of its steps; the message is the step's own.
class SaveStepFailed : public CommandError {
public:
    SaveStepFailed(SaveStep step, const std::string& message) : CommandError(message), step_(step) {}
    SaveStep step() const { return step_; }

private:
    SaveStep step_;
};

// Writes the Picture to path (BMP, GIF or PNG by its extension) through the colour policy,
// with the statuses between "Saving...." and the end; the routine behind the save button and
// the command line. The Picture itself never changes and no fallback file is written: a name
// without .bmp, .gif or .png and a failed direct BMP write raise CommandError, a failed
// reduction or writing on the conversion path SaveStepFailed, and WorkCancelled passes
// through when the host stopped the work.
void WritePictureFile(const Bitmap& picture, const SaveOptions& settings, GifImage& gif, SaveHost& host,
                      const std::string& path);

// The save button: asks for a file and writes the Picture as BMP, GIF or PNG through the
// colour policy. A file is a copy: the Picture itself keeps its pixels, format and palette.
// Statuses go to the host; a failed direct BMP write, a failed fallback write and an
// unsupported file type raise CommandError.
void SaveBClick(SaveState& state, const SaveOptions& settings, GifImage& SharedGifImage, FileDialogs& dialogs,
                SaveHost& host);

}  // namespace qm
