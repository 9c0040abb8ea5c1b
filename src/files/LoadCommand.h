#pragma once

#include "image/Bitmap.h"
#include "platform/FileDialogs.h"

#include <string>

namespace qm {

// What loading a Clip needs of the window while it runs.
class LoadHost {
public:
    virtual ~LoadHost() = default;
    virtual void HideHelp() = 0;                            // hides HelpMemo
    virtual void ShowStatus(const std::string& status) = 0;  // the bracketed status in the title
    virtual void PresentClip(bool scrollToClip) = 0;
};

// The open dialog's filter, as the dialog shows it.
inline constexpr const char* LoadPictureFilter =
    "Bitmaps (*.bmp, *.gif, *.png)|*.bmp;*.gif;*.png|Bmp Files (*.bmp)|*.bmp|Gif Files (*.gif)|*.gif|"
    "PNG Files (*.png)|*.png";

// The folder part of a path, with its trailing separator; empty for a bare file name.
std::string folderOf(const std::string& path);

// The path with ".bmp" added when its file name has no extension.
std::string withDefaultExtension(const std::string& path);

// Reads a Clip file whose extension is .bmp, .gif or .png (any case); the content decides
// the decoder. Other extensions and damaged files raise CommandError; a GIF without frames
// gives an empty bitmap.
Bitmap readClipFile(const std::string& path);

// The Load button. Cancelling the dialog changes nothing. Otherwise HelpMemo is hidden,
// LoadDir becomes the chosen folder, the file's picture (size and pixel format as stored)
// replaces the Clip, and the Clip is presented without scrolling. A file that cannot be read
// is not reported: the Clip keeps its image and is presented all the same.
void LoadBClick(Bitmap& Clip, std::string& LoadDir, FileDialogs& dialogs, LoadHost& host);

}  // namespace qm
