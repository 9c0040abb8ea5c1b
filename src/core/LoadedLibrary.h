#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qm {

// A shared library loaded at run time, unloaded when destroyed.
class LoadedLibrary {
public:
    // The first candidate that loads, or null when none does.
    static std::unique_ptr<LoadedLibrary> load(const std::vector<std::string>& candidates);

    // The named entry point, or null.
    void* symbol(const char* name) const;

    template <typename Function>
    bool find(const char* name, Function& f) const
    {
        f = reinterpret_cast<Function>(symbol(name));
        return f != nullptr;
    }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    explicit LoadedLibrary(std::unique_ptr<void, Closer> handle) : handle_(std::move(handle)) {}

    std::unique_ptr<void, Closer> handle_;
};

}  // namespace qm
