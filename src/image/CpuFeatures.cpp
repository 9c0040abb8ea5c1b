/*
 * Asks the processor for SSSE3 once and keeps the answer; builds for non-x86 processors answer
 * false.
 */
#include "image/CpuFeatures.h"

namespace qm {

#if defined(__x86_64__) || defined(__i386__)
bool cpuHasByteShuffle()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("ssse3"));
    }();
    return has;
}
#else
bool cpuHasByteShuffle() { return false; }
#endif

}  // namespace qm
