#include "InTurn.h"

#include <algorithm>
#include <chrono>

namespace qm::bench {

std::vector<std::vector<double>> timeInTurn(const std::vector<std::function<void()>>& sides, int rounds)
{
    using Clock = std::chrono::steady_clock;
    for (const auto& side : sides) side();
    std::vector<std::vector<double>> seconds(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t s = (k + std::size_t(round)) % sides.size();
            const Clock::time_point start = Clock::now();
            sides[s]();
            seconds[s].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    return seconds;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void reportRounds(benchmark::State& state, const std::vector<double>& seconds)
{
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
    for (std::size_t i = 0; i < std::min(side.size(), other.size()); ++i)
        if (other[i] > 0) ratios.push_back(side[i] / other[i]);
    state.counters[counter] = median(ratios);
}

}  // namespace qm::bench
