/*
 * Works out how many bytes this process can still take on Linux and refuses larger picture
 * requests with an error. Three independent probes read /proc, the resource limit and /sys; one
 * that finds no limit or cannot read its source answers Unlimited, so it drops out of the minimum.
 * Every check reads them anew and reserves nothing, so the answer holds only for that moment.
 */
#include "core/MemoryBudget.h"

#include "core/CommandError.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qm {

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();
// Smaller requests are too many to look at each time, and too small to matter.
constexpr std::uint64_t CheckedFrom = std::uint64_t(16) << 20;

std::uint64_t memAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    // Takes three words at a time, so each line before MemAvailable must carry a unit, or the
    // words would shift and the loop end early.
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes * 1024;
    return Unlimited;
}

std::uint64_t addressSpaceLeft()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Unlimited;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) return Unlimited;
    const std::uint64_t used = pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
    // The subtraction is unsigned: without the comparison, use above the limit would wrap to a
    // huge number.
    return used >= limit.rlim_cur ? 0 : limit.rlim_cur - used;
}

std::uint64_t readNumber(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text == "max") return Unlimited;
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return Unlimited;
    }
}

// cgroup v2: "0::/some/group" in /proc/self/cgroup names the group whose limit holds.
std::uint64_t cgroupLeft()
{
    std::ifstream cgroup("/proc/self/cgroup");
    std::string line;
    while (std::getline(cgroup, line)) {
        if (!line.starts_with("0::")) continue;
        // Dropping the three characters "0::" turns "0::/some/group" into
        // /sys/fs/cgroup/some/group.
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const std::uint64_t max = readNumber(folder + "/memory.max");
        if (max == Unlimited) return Unlimited;
        const std::uint64_t current = readNumber(folder + "/memory.current");
        // With the use unknown, the whole limit still serves as an upper bound.
        if (current == Unlimited) return max;
        return current >= max ? 0 : max - current;
    }
    return Unlimited;
}

std::string gigabytes(std::uint64_t bytes)
{
    char text[32];
    // Units are 2^30 bytes: 1,600,000,000 bytes give "1.5".
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / double(std::uint64_t(1) << 30));
    return text;
}

}  // namespace

std::uint64_t availableMemory() { return std::min({memAvailable(), addressSpaceLeft(), cgroupLeft()}); }

void requireMemoryFor(std::int64_t width, std::int64_t height, std::uint64_t bytes)
{
    if (bytes < CheckedFrom) return;
    const std::uint64_t available = availableMemory();
    if (bytes <= available) return;
    throw CommandError("Not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                       " Picture (" + gigabytes(bytes) + " GB needed, " + gigabytes(available) + " GB available)");
}

}  // namespace qm
