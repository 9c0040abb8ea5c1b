/*
 * Opens shared libraries with dlopen and owns the handle through a unique_ptr. Pointers obtained
 * from symbol must not be used once the LoadedLibrary is gone.
 */
#include "core/LoadedLibrary.h"

#include <dlfcn.h>

namespace qm {

void LoadedLibrary::Closer::operator()(void* handle) const { dlclose(handle); }

std::unique_ptr<LoadedLibrary> LoadedLibrary::load(const std::vector<std::string>& candidates)
{
    for (const std::string& path : candidates) {
        // RTLD_NOW resolves functions at load, so a candidate with unresolved ones fails here and
        // the next is tried.
        std::unique_ptr<void, Closer> handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (handle) return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(std::move(handle)));
    }
    return nullptr;
}

void* LoadedLibrary::symbol(const char* name) const { return dlsym(handle_.get(), name); }

}  // namespace qm
