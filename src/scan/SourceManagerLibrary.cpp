#include "scan/SourceManagerLibrary.h"

#include <cstdlib>

namespace qm {

std::vector<std::string> sourceManagerCandidates()
{
    const char* override = std::getenv(SourceManagerPathVariable);
    if (override && override[0] == '/') return {override};
    return {SourceManagerFileName, std::string("/usr/local/lib/") + SourceManagerFileName};
}

std::unique_ptr<SourceManagerLibrary> SourceManagerLibrary::load(const std::vector<std::string>& candidates)
{
    std::unique_ptr<LoadedLibrary> library = LoadedLibrary::load(candidates);
    twain::DSM_ENTRYPROC entry = nullptr;
    if (!library || !library->find("DSM_Entry", entry)) return nullptr;
    return std::unique_ptr<SourceManagerLibrary>(new SourceManagerLibrary(std::move(library), entry));
}

}  // namespace qm
