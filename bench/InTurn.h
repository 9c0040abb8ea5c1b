#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace qm::bench {

// The sides of a comparison timed in turn. Each round runs every side once, and the side that
// goes first moves on by one every round, so a change in the load of a shared machine falls on
// all sides alike and the ratio between them holds still where the times alone would not.
// One untimed round first brings the data into memory. Times are the thread's processor seconds
// (a shared machine takes the processor away at random; that is no part of a side's cost), one
// list per side.
std::vector<std::vector<double>> timeInTurn(const std::vector<std::function<void()>>& sides, int rounds);

double median(std::vector<double> values);

// Reports one side's rounds as a case of one iteration with manual time: the median round as
// its time, the fastest and slowest rounds as counters.
void reportRounds(benchmark::State& state, const std::vector<double>& seconds);

// Adds the median of the round-by-round ratios side / other as a counter. Both ran in the same
// rounds, next to each other, so this is the steadiest figure of the comparison.
void reportRatio(benchmark::State& state, const std::string& counter, const std::vector<double>& side,
                 const std::vector<double>& other);

}  // namespace qm::bench
