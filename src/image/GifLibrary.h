#pragma once

#include "core/LoadedLibrary.h"

#include <gif_lib.h>

#include <memory>

namespace qm {

// giflib, loaded when a GIF file is first read or written: the program does not wait for it
// while it starts.
struct GifLibrary {
    static constexpr const char* Name = "libgif.so.7";

    decltype(&::DGifOpen) openRead = nullptr;
    decltype(&::DGifGetRecordType) getRecordType = nullptr;
    decltype(&::DGifGetImageDesc) getImageDesc = nullptr;
    decltype(&::DGifGetLine) getLine = nullptr;
    decltype(&::DGifGetExtension) getExtension = nullptr;
    decltype(&::DGifGetExtensionNext) getExtensionNext = nullptr;
    decltype(&::DGifExtensionToGCB) extensionToGcb = nullptr;
    decltype(&::DGifCloseFile) closeRead = nullptr;
    decltype(&::EGifOpen) openWrite = nullptr;
    decltype(&::EGifSetGifVersion) setGifVersion = nullptr;
    decltype(&::EGifPutScreenDesc) putScreenDesc = nullptr;
    decltype(&::EGifPutImageDesc) putImageDesc = nullptr;
    decltype(&::EGifPutLine) putLine = nullptr;
    decltype(&::EGifCloseFile) closeWrite = nullptr;
    decltype(&::GifMakeMapObject) makeMapObject = nullptr;
    decltype(&::GifFreeMapObject) freeMapObject = nullptr;
    decltype(&::GifErrorString) errorString = nullptr;
    std::unique_ptr<LoadedLibrary> library;
};

// The library, loaded on the first call; null when it is not installed.
const GifLibrary* gifLibrary();

}  // namespace qm
