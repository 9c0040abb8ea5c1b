/*
 * Runs the sides of a comparison in rotating order and turns the seconds into benchmark figures.
 * timeInTurn fills one list per side, with entry i from round i. reportRounds and reportRatio
 * reduce such lists through median, and the ratios rely on that shared index.
 */
#include "InTurn.h"

#include <algorithm>

#include <time.h>

namespace qm::bench {

namespace {

// The processor time of this thread: what the side itself took, whatever else the machine ran
// meanwhile. Waiting for memory counts; waiting for the processor does not.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

std::vector<std::vector<double>> timeInTurn(const std::vector<std::function<void()>>& sides, int rounds)
{
    for (const auto& side : sides) side();
    std::vector<std::vector<double>> seconds(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            // With three sides, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
            const std::size_t s = (k + std::size_t(round)) % sides.size();
            const double start = threadSeconds();
            sides[s]();
            seconds[s].push_back(threadSeconds() - start);
        }
    }
    return seconds;
}

// Takes a copy to sort, so the caller's list keeps its round order. An even count averages the
// middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void reportRounds(benchmark::State& state, const std::vector<double>& seconds)
{
    // Runs even for an empty list, which then reports a time of 0 and no counters.
    for (auto _ : state) state.SetIterationTime(median(seconds));
    if (seconds.empty()) return;
    const auto [fastest, slowest] = std::minmax_element(seconds.begin(), seconds.end());
    state.counters["fastest_round_ms"] = *fastest * 1000;
    state.counters["slowest_round_ms"] = *slowest * 1000;
    state.counters["rounds"] = double(seconds.size());
}

void reportRatio(benchmark::State& state, const std::string& counter, const std::vector<double>& side,
                 const std::vector<double>& other)
{
    std::vector<double> ratios;
    // Pairs rounds by index up to the shorter list and drops those where the other side took no
    // time. Sides 2, 9 over 1, 3 give ratios 2 and 3, so 2.5; with no pair left the counter is 0.
    for (std::size_t i = 0; i < std::min(side.size(), other.size()); ++i)
        if (other[i] > 0) ratios.push_back(side[i] / other[i]);
    state.counters[counter] = median(ratios);
}

}  // namespace qm::bench
