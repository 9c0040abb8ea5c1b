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

    // A table of a library's entry points (a struct with a `library` member that keeps it
    // loaded): the first candidate that loads, with every entry point resolve finds, or null
    // when none loads or an entry point is missing.
    template <typename Table, typename Resolve>
    static std::unique_ptr<Table> loadTable(const std::vector<std::string>& candidates, Resolve resolve)
    {
        auto table = std::make_unique<Table>();
        table->library = load(candidates);
        if (!table->library || !resolve(*table->library, *table)) return nullptr;
        return table;
    }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    explicit LoadedLibrary(std::unique_ptr<void, Closer> handle) : handle_(std::move(handle)) {}

    std::unique_ptr<void, Closer> handle_;
};

}  // namespace qm
