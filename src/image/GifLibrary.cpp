/*
 * Fills a table of giflib function pointers at run time, so that the reader and writer call giflib
 * through the table.
 */
#include "image/GifLibrary.h"

// The name loaded is the one of the giflib the program is built against.
static_assert(GIFLIB_MAJOR == 5 && GIFLIB_MINOR >= 1, "libgif.so.7 is giflib 5.1 and later");

namespace qm {

const GifLibrary* gifLibrary()
{
    // The static keeps the first outcome, null included, so a giflib installed later is noticed
    // only after a restart.
    static const std::unique_ptr<GifLibrary> loaded =
        LoadedLibrary::loadTable<GifLibrary>({GifLibrary::Name}, [](const LoadedLibrary& l, GifLibrary& g) {
            // True only when every symbol is found; the chain stops at the first one missing, so a
            // partly filled table is not reported as complete.
            return l.find("DGifOpen", g.openRead) && l.find("DGifGetRecordType", g.getRecordType) &&
                   l.find("DGifGetImageDesc", g.getImageDesc) && l.find("DGifGetLine", g.getLine) &&
                   l.find("DGifGetExtension", g.getExtension) && l.find("DGifGetExtensionNext", g.getExtensionNext) &&
                   l.find("DGifExtensionToGCB", g.extensionToGcb) && l.find("DGifCloseFile", g.closeRead) &&
                   l.find("EGifOpen", g.openWrite) && l.find("EGifSetGifVersion", g.setGifVersion) &&
                   l.find("EGifPutScreenDesc", g.putScreenDesc) && l.find("EGifPutImageDesc", g.putImageDesc) &&
                   l.find("EGifPutLine", g.putLine) && l.find("EGifCloseFile", g.closeWrite) &&
                   l.find("GifMakeMapObject", g.makeMapObject) && l.find("GifFreeMapObject", g.freeMapObject) &&
                   l.find("GifErrorString", g.errorString);
        });
    return loaded.get();
}

}  // namespace qm
