#pragma once

namespace qm {

// Whether the processor shuffles bytes in one instruction (SSSE3): the 3-byte pixel paths
// (quarter turns in blocks, colour order of scans) take their fast routes only then.
bool cpuHasByteShuffle();

}  // namespace qm
