#include "files/LoadCommand.h"

#include "image/PictureReader.h"
#include "core/CommandError.h"

#include <cctype>

namespace qm {

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// The extension with its dot, upper-cased; empty when the file name has none.
std::string upperExtensionOf(const std::string& path)
{
    const std::string name = path.substr(folderOf(path).size());
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string withDefaultExtension(const std::string& path)
{
    return upperExtensionOf(path).empty() ? path + ".bmp" : path;
}

Bitmap readClipFile(const std::string& path)
{
    const std::string ext = upperExtensionOf(path);
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG") throw CommandError("No picture reader for \"" + ext + "\" files");
    return readPicture(path);
}

void LoadBClick(Bitmap& Clip, std::string& LoadDir, FileDialogs& dialogs, LoadHost& host)
{
    FileDialogRequest request;
    request.filter = LoadPictureFilter;
    request.defaultExtension = "bmp";
    request.initialDir = LoadDir;
    const std::optional<std::string> chosen = dialogs.openPicture(request);
    if (!chosen) return;
    host.HideHelp();
    // Loading reports nothing: whatever fails, the Clip keeps its image and is presented.
    try {
        const std::string path = withDefaultExtension(*chosen);
        LoadDir = folderOf(path);
        host.ShowStatus("Loading Clip from disk");
        Clip = readClipFile(path);
    } catch (...) {
    }
    host.PresentClip(false);
}

}  // namespace qm
