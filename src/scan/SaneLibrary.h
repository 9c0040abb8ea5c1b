#pragma once

#include "core/LoadedLibrary.h"
#include "scan/SaneTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

// The file name users know the SANE library by; every message that names it uses this.
inline constexpr char SaneLibraryFileName[] = "libsane.so.1";
// An absolute path in this variable replaces the dynamic linker's search (tests name a missing one).
inline constexpr char SaneLibraryPathVariable[] = "QUILTMARK_SANE_LIBRARY";

std::vector<std::string> saneLibraryCandidates();

// The SANE library, loaded and initialised; sane_exit runs and the library is unloaded when
// this is destroyed. Everything SANE keeps (devices, open handles) lives in between.
class SaneLibrary {
public:
    // Null when no candidate loads or one of the entry points is missing.
    static std::unique_ptr<SaneLibrary> load(const std::vector<std::string>& candidates);
    ~SaneLibrary();
    SaneLibrary(const SaneLibrary&) = delete;
    SaneLibrary& operator=(const SaneLibrary&) = delete;

    // sane_init; must succeed before anything else is called.
    sane::SANE_Status init();
    // SANE's own text for a status.
    std::string statusText(sane::SANE_Status status) const;

    sane::GetDevicesProc getDevices = nullptr;
    sane::OpenProc open = nullptr;
    sane::CloseProc close = nullptr;
    sane::GetParametersProc getParameters = nullptr;
    sane::StartProc start = nullptr;
    sane::ReadProc read = nullptr;
    sane::CancelProc cancel = nullptr;

private:
    explicit SaneLibrary(std::unique_ptr<LoadedLibrary> library) : library_(std::move(library)) {}

    std::unique_ptr<LoadedLibrary> library_;
    sane::InitProc init_ = nullptr;
    sane::ExitProc exit_ = nullptr;
    sane::StrStatusProc strStatus_ = nullptr;
    bool initialised_ = false;
};

}  // namespace qm
