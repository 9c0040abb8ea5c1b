#pragma once

#include "image/Bitmap.h"
#include "image/GifImage.h"
#include "platform/FileDialogs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// What saving needs of the window while it runs.
class SaveHost {
public:
    virtual ~SaveHost() = default;
    // Shows the status in brackets in the window title.
    virtual void ShowStatus(const std::string& status) = 0;
};

// The save dialog's filter, as the dialog shows it.
inline constexpr const char* SavePictureFilter =
    "All (*.bmp;*.gif, *.png)|*.bmp; *.gif;*.png|Bitmaps (*.bmp)|*.bmp|GifFiles (*.gif)|*.gif|PngFiles)*.png)|*.png";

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
    // Where a failed conversion leaves the Picture; empty means failFilePath().
    std::string FailFile;
};

// Where a failed conversion leaves the Picture: FAILFILE.BMP in the user's home folder.
std::string failFilePath();

// The file's type as the save decides it: its extension in upper case (".BMP", ".GIF",
// ".PNG"), empty when the file name has no dot.
std::string upperExtension(const std::string& path);

// Writes the Picture to path as the save button does once a name is chosen, through the same
// colour policy and writers, but leaves the Picture as it is and writes no fallback file: a name
// without .bmp, .gif or .png and every failure raise CommandError.
void WritePictureFile(const Bitmap& picture, const SaveOptions& settings, GifImage& gif, SaveHost& host,
                      const std::string& path);

// The save button: asks for a file and writes the Picture as BMP, GIF or PNG through the
// colour policy. A file is a copy: the Picture itself keeps its pixels, format and palette.
// Statuses go to the host; a failed direct BMP write, a failed fallback write and an
// unsupported file type raise CommandError.
void SaveBClick(SaveState& state, const SaveOptions& settings, GifImage& SharedGifImage, FileDialogs& dialogs,
                SaveHost& host);

}  // namespace qm
