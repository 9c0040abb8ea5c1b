#include "scan/SourceManagerLibrary.h"

#include <cstdlib>
#include <dlfcn.h>

namespace qm {

std::vector<std::string> sourceManagerCandidates()
{
    const char* override = std::getenv(SourceManagerPathVariable);
    if (override && override[0] == '/') return {override};
    return {SourceManagerFileName, std::string("/usr/local/lib/") + SourceManagerFileName};
}

void SourceManagerLibrary::Closer::operator()(void* handle) const { dlclose(handle); }

std::unique_ptr<SourceManagerLibrary> SourceManagerLibrary::load(const std::vector<std::string>& candidates)
{
    for (const std::string& path : candidates) {
        std::unique_ptr<void, Closer> handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!handle) continue;
        void* symbol = dlsym(handle.get(), "DSM_Entry");
        if (!symbol) return nullptr;
        return std::unique_ptr<SourceManagerLibrary>(
            new SourceManagerLibrary(std::move(handle), reinterpret_cast<twain::DSM_ENTRYPROC>(symbol)));
    }
    return nullptr;
}

}  // namespace qm
