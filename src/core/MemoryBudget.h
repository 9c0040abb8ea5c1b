#pragma once

#include <cstdint>

namespace qm {

// What the system can still give this process, in bytes: the least of the kernel's estimate of
// memory available without swapping (MemAvailable), the room left under the address-space
// limit (RLIMIT_AS), and the room left under the memory cgroup's limit where one is set. With
// overcommit, a failed allocation is no guard: a request past this is killed later, not refused.
std::uint64_t availableMemory();

// Refuses a request for a width x height picture of `bytes` that the system cannot give, with
// CommandError("Not enough memory for a W x H Picture (N GB needed, M GB available)"), before
// anything is taken. Requests below a few megabytes are not looked at.
void requireMemoryFor(std::int64_t width, std::int64_t height, std::uint64_t bytes);

}  // namespace qm
