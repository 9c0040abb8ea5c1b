#include "files/SaveCommand.h"

#include "image/BmpWriter.h"
#include "image/ColorReduction.h"
#include "image/NearestColor.h"
#include "image/PngWriter.h"
#include "core/CommandError.h"
#include "platform/HomeFolder.h"

#include <cctype>
#include <exception>

namespace qm {

namespace {

// Empties the shared GIF image whatever happens in between.
class ClearAfterUse {
public:
    explicit ClearAfterUse(GifImage& gif) : gif_(gif) {}
    ~ClearAfterUse() { gif_.clear(); }
    ClearAfterUse(const ClearAfterUse&) = delete;
    ClearAfterUse& operator=(const ClearAfterUse&) = delete;

private:
    GifImage& gif_;
};

std::string folderWithSeparator(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A palette display hands the Picture its logical palette before the reduction. Direct
// pixels keep their colours; indexed ones take the nearest entry.
void applyDisplayPalette(Bitmap& picture, const std::vector<Color>& paletteBuffer)
{
    std::vector<Color> palette(paletteBuffer.begin(), paletteBuffer.begin() + std::ptrdiff_t(std::min<std::size_t>(paletteBuffer.size(), 256)));
    if (isIndexed(picture.format())) picture = mapToPalette(picture, palette);
    else picture.setPalette(std::move(palette));
}

void writeGif(GifImage& gif, const Bitmap& frame, const std::string& path)
{
    ClearAfterUse clear(gif);
    gif.setFrame(frame);
    gif.optimizeColorMap();
    gif.write(path);
}

// Reduces the Picture as the settings say, replaces it by the reduced image and writes the
// chosen file. Any failure leaves through an exception.
void convertAndWrite(SaveState& state, const SaveOptions& settings, GifImage& gif, SaveHost& host,
                     const std::string& path, const std::string& ext)
{
    if (settings.Reduction24 > 8) {
        convertTo8BitHalftone(state.Picture);
        if (ext == ".GIF") writeGif(gif, state.Picture, path);
    } else {
        ClearAfterUse clear(gif);
        host.ShowStatus("Converting...");
        gif.setDitherMode(DitherMode::Nearest);
        gif.setReduction(Reduction(settings.DisplayColorCount == 256 ? settings.Reduction8 : settings.Reduction24));
        if (settings.PaletteDevice && !settings.PaletteBuffer.empty() && (settings.CaptureType == 0 || settings.CaptureType == 1))
            applyDisplayPalette(state.Picture, settings.PaletteBuffer);
        gif.assign(state.Picture);
        gif.optimizeColorMap();
        host.ShowStatus("Saving....");
        if (ext == ".GIF") gif.write(path);
        state.Picture = gif.bitmap();
    }
    if (ext == ".BMP") writeBmpFile(state.Picture, path);
    if (ext == ".PNG") writePngFile(state.Picture, path);
}

}  // namespace

std::string failFilePath() { return homeFolder() + "/FAILFILE.BMP"; }

std::string upperExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

void WritePictureFile(const Bitmap& picture, const SaveOptions& settings, GifImage& gif, SaveHost& host,
                      const std::string& path)
{
    const std::string ext = upperExtension(path);
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("Cannot save \"" + path + "\": the name must end in .bmp, .gif or .png");
    if ((settings.NoBmpConvert || settings.DisplayColorCount <= 256) && ext == ".BMP") {
        writeBmpFile(picture, path);
        return;
    }
    Bitmap reduced = picture;
    bool unsaved = true;
    std::string folder, name;
    SaveState state{reduced, 1, unsaved, folder, name};
    convertAndWrite(state, settings, gif, host, path, ext);
}

void SaveBClick(SaveState& state, const SaveOptions& settings, GifImage& SharedGifImage, FileDialogs& dialogs,
                SaveHost& host)
{
    if (state.JoinCount == 0) return;
    const auto chosen = dialogs.savePicture({SavePictureFilter, "bmp", state.SaveDir, state.SaveFileName});
    if (!chosen) return;
    const std::string& path = *chosen;
    state.SaveFileName = path;
    state.SaveDir = folderWithSeparator(path);
    const std::string ext = upperExtension(path);
    // Nothing is written for other types, so the Picture stays unsaved and unchanged.
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("Cannot save \"" + path + "\": the name must end in .bmp, .gif or .png");
    state.PictureUnsaved = false;
    host.ShowStatus("Saving....");

    if ((settings.NoBmpConvert || settings.DisplayColorCount <= 256) && ext == ".BMP") {
        writeBmpFile(state.Picture, path);
        host.ShowStatus("Saved to " + path);
        return;
    }
    try {
        convertAndWrite(state, settings, SharedGifImage, host, path, ext);
    } catch (const std::exception&) {
        const std::string failFile = settings.FailFile.empty() ? failFilePath() : settings.FailFile;
        writeBmpFile(state.Picture, failFile);
        host.ShowStatus("Conversion failed. Temp saved in " + failFile);
        return;
    }
    host.ShowStatus("Saved to " + path);
}

}  // namespace qm
