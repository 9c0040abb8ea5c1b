#pragma once

#include <functional>

namespace qm {

// How many threads the parallel stages use: the machine's cores, at least one.
int workerThreads();

// Cuts the rows [0, rows) into `bands` bands as even as can be (the first rows % bands bands
// one row longer) and runs work(band, firstRow, endRow) for each, on up to workerThreads()
// threads, the calling thread among them. Bands are taken in order as threads come free.
// Returns when every band is done; the first failure is raised again here, after the
// other threads have stopped taking bands.
void forEachBand(int rows, int bands, const std::function<void(int band, int firstRow, int endRow)>& work);

// The first row of band b when rows are cut into bands as forEachBand cuts them.
int bandStart(int rows, int bands, int band);

}  // namespace qm
