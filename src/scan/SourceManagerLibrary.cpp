#include "scan/SourceManagerLibrary.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace qm {

std::vector<std::string> sourceManagerCandidates()
{
    const char* override = std::getenv(SourceManagerPathVariable);
    if (override && override[0] == '/') return {override};
    return {SourceManagerFileName, std::string("/usr/local/lib/") + SourceManagerFileName};
}

void prepareDefaultSourceFolder()
{
    const char* home = std::getenv("HOME");
    // Where the folder cannot be made the Source Manager's own write fails quietly too: the
    // source chosen now is used until the Source Manager is loaded again.
    if (home && *home) mkdir((std::string(home) + "/.twndsmrc").c_str(), 0700);
}

std::unique_ptr<SourceManagerLibrary> SourceManagerLibrary::load(const std::vector<std::string>& candidates)
{
    std::unique_ptr<LoadedLibrary> library = LoadedLibrary::load(candidates);
    twain::DSM_ENTRYPROC entry = nullptr;
    if (!library || !library->find("DSM_Entry", entry)) return nullptr;
    return std::unique_ptr<SourceManagerLibrary>(new SourceManagerLibrary(std::move(library), entry));
}

}  // namespace qm
