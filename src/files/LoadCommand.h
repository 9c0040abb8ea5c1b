#pragma once

#include "core/BackgroundWork.h"
#include "image/Bitmap.h"
#include "platform/FileDialogs.h"

#include <string>

namespace qm {

// What loading a Clip needs of the window while it runs. Reading the file is long work: by
// default it runs where it is asked for.
class LoadHost : public LongWorkRunner {
public:
    void runLong(const std::string&, const std::function<void(Progress&)>& work) override { work(unwatchedProgress()); }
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
// the decoder. A file that gives no picture (another extension, missing, damaged, a GIF
// without frames) raises CommandError("Cannot read NAME: REASON").
Bitmap readClipFile(const std::string& path);
// The same with CommandError(REASON) alone, for callers that name the file their own way.
Bitmap decodeClipFile(const std::string& path);

// The Load button. Cancelling the dialog changes nothing. Otherwise LoadDir becomes the chosen
// folder and the file is read; its picture (size and pixel format as stored) replaces the Clip,
// HelpMemo is hidden and the Clip is presented without scrolling. A file that cannot be read
// raises readClipFile's CommandError with the Clip and HelpMemo as they were and nothing
// presented, so no join can take a Clip that never arrived.
void LoadBClick(Bitmap& Clip, std::string& LoadDir, FileDialogs& dialogs, LoadHost& host);

}  // namespace qm
