#pragma once

#include "core/LoadedLibrary.h"
#include "scan/TwainTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

// The file name users know the Source Manager by; every message that names it uses this.
inline constexpr char SourceManagerFileName[] = "libtwaindsm.so.2";
// An absolute path in this variable replaces the standard locations (tests load a fake).
inline constexpr char SourceManagerPathVariable[] = "QUILTMARK_TWAIN_DSM";

// Where to look for the Source Manager, in order: the override when it is an absolute path,
// otherwise the dynamic linker's standard search for the file name and the folder the TWAIN
// Working Group's package installs to. A relative path is never tried, so the current folder
// cannot supply a library.
std::vector<std::string> sourceManagerCandidates();

// The Source Manager remembers the default source in ~/.twndsmrc/defaultds but makes that folder
// only for applications older than TWAIN 2.1, so for us a chosen source would be forgotten.
// Makes the folder where HOME names one.
void prepareDefaultSourceFolder();

// The loaded Source Manager library and its one entry point. Unloaded when destroyed.
class SourceManagerLibrary {
public:
    // Null when no candidate loads or the library lacks DSM_Entry (it is then unloaded again).
    static std::unique_ptr<SourceManagerLibrary> load(const std::vector<std::string>& candidates);

    twain::DSM_ENTRYPROC entry() const { return entry_; }

private:
    SourceManagerLibrary(std::unique_ptr<LoadedLibrary> library, twain::DSM_ENTRYPROC entry)
        : library_(std::move(library)), entry_(entry) {}

    std::unique_ptr<LoadedLibrary> library_;
    twain::DSM_ENTRYPROC entry_;
};

}  // namespace qm
