/*
 * Loads a Clip from disk: the chosen path gets a default extension, its folder is remembered, and
 * the file is decoded into a local bitmap that replaces the Clip only on success. decodeClipFile
 * raises the bare reason, and readClipFile puts the file name before it. The extension helpers
 * build on folderOf.
 */
#include "files/LoadCommand.h"

#include "image/MappedFile.h"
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
    // Cutting the folder off first keeps its dots out of the search: "/a.b/clip" has no extension.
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
    // A trailing dot counts as an extension, so "clip." stays as it is and decodeClipFile then
    // refuses it.
    return upperExtensionOf(path).empty() ? path + ".bmp" : path;
}

Bitmap decodeClipFile(const std::string& path)
{
    const std::string ext = upperExtensionOf(path);
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG") throw CommandError("no picture reader for \"" + ext + "\" files");
    const MappedFile file(path);
    Bitmap picture = decodePicture(file.bytes());
    if (picture.empty()) throw CommandError("the file holds no picture");
    return picture;
}

Bitmap readClipFile(const std::string& path)
{
    try {
        return decodeClipFile(path);
    } catch (const CommandError& e) {
        throw CommandError("Cannot read " + path.substr(folderOf(path).size()) + ": " + e.what());
    }
}

void LoadBClick(Bitmap& Clip, std::string& LoadDir, FileDialogs& dialogs, LoadHost& host)
{
    FileDialogRequest request;
    request.filter = LoadPictureFilter;
    request.defaultExtension = "bmp";
    request.initialDir = LoadDir;
    const std::optional<std::string> chosen = dialogs.openPicture(request);
    if (!chosen) return;
    const std::string path = withDefaultExtension(*chosen);
    // Set before the read, so the new folder stays even when reading fails.
    LoadDir = folderOf(path);
    host.ShowStatus("Loading Clip from disk");
    Bitmap loaded;
    // The work refers to locals here, so runLong must finish it before returning.
    host.runLong("loading", [&](Progress& progress) {
        progress.start("Loading", 0);
        loaded = readClipFile(path);
    });
    host.HideHelp();
    Clip = std::move(loaded);
    host.PresentClip(false);
}

}  // namespace qm
