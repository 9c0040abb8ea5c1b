/*
 * Finds the SANE library, binds its entry points and pairs sane_init with sane_exit. An object
 * comes out of load() only with every pointer set, and init() must then succeed before the others
 * are used.
 */
#include "scan/SaneLibrary.h"

#include <cstdlib>

namespace qm {

using namespace sane;

std::vector<std::string> saneLibraryCandidates()
{
    const char* override = std::getenv(SaneLibraryPathVariable);
    // Only an absolute path counts; an empty or relative value falls back to the usual file name.
    if (override && override[0] == '/') return {override};
    return {SaneLibraryFileName};
}

std::unique_ptr<SaneLibrary> SaneLibrary::load(const std::vector<std::string>& candidates)
{
    std::unique_ptr<LoadedLibrary> loaded = LoadedLibrary::load(candidates);
    if (!loaded) return nullptr;
    const LoadedLibrary& l = *loaded;
    std::unique_ptr<SaneLibrary> sane(new SaneLibrary(std::move(loaded)));
    SaneLibrary& s = *sane;
    const bool complete = l.find("sane_init", s.init_) && l.find("sane_exit", s.exit_) &&
                          l.find("sane_strstatus", s.strStatus_) && l.find("sane_get_devices", s.getDevices) &&
                          l.find("sane_open", s.open) && l.find("sane_close", s.close) &&
                          l.find("sane_get_parameters", s.getParameters) && l.find("sane_start", s.start) &&
                          l.find("sane_read", s.read) && l.find("sane_cancel", s.cancel);
    // An incomplete object is destroyed here without calling exit_, which may be null, because
    // initialised_ is still false.
    return complete ? std::move(sane) : nullptr;
}

SaneLibrary::~SaneLibrary()
{
    // This body runs before library_ is released, so exit_ still points into loaded code.
    if (initialised_) exit_();
}

SANE_Status SaneLibrary::init()
{
    SANE_Int version = 0;
    const SANE_Status status = init_(&version, nullptr);
    initialised_ = status == SANE_STATUS_GOOD;
    return status;
}

std::string SaneLibrary::statusText(SANE_Status status) const
{
    const char* text = strStatus_(status);
    return text ? text : "Unknown SANE status " + std::to_string(status);
}

}  // namespace qm
