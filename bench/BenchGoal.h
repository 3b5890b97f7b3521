// A benchmark's goal: the measured figure is kept as a counter beside the
// goal and whether it is met ("goal", "met": 1 or 0), and when the program
// ends each goal is printed once with the last figure measured for it and
// whether it is met, so that a run tells at a glance which goals hold.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace QvBench {

class GoalSummary {
public:
    static GoalSummary& Get()
    {
        static GoalSummary summary;
        return summary;
    }
    void Record(const std::string& figure, double value, double goal)
    {
        for (auto& [name, entry] : m_goals)
            if (name == figure) {
                entry = {value, goal};
                return;
            }
        m_goals.push_back({figure, {value, goal}});
    }
    ~GoalSummary()
    {
        for (const auto& [figure, entry] : m_goals)
            std::printf("goal: %s %.3g, at most %.3g: %s\n", figure.c_str(), entry.first, entry.second,
                        entry.first <= entry.second ? "met" : "NOT met");
        std::fflush(stdout);
    }

private:
    GoalSummary() = default;
    std::vector<std::pair<std::string, std::pair<double, double>>> m_goals;
};

// The figure must be at most the goal.
inline bool ReportGoal(benchmark::State& state, const std::string& figure, double value, double goal)
{
    const bool met = value <= goal;
    state.counters[figure] = value;
    state.counters["goal"] = goal;
    state.counters["met"] = met ? 1 : 0;
    GoalSummary::Get().Record(figure, value, goal);
    return met;
}

// The time of one iteration, for reporting ratios.
inline double NsPerIteration(std::chrono::steady_clock::duration elapsed, benchmark::IterationCount iterations)
{
    return iterations ? std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(iterations) : 0;
}

} // namespace QvBench
