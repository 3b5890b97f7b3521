// How a benchmark says what it aims at: its goal and whether the run met it,
// in its label and counters, so that every run prints both.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

namespace QvBench {

// Names the goal in the benchmark's label and counters: "goal <= 1 ms/s:
// met" or "... not met".
inline void ReportGoal(benchmark::State& state, const char* measure, double value, double goal, const char* unit)
{
    char label[160];
    std::snprintf(label, sizeof label, "%s %.2f %s, goal <= %g %s: %s", measure, value, unit, goal, unit,
                  value <= goal ? "met" : "NOT MET");
    state.SetLabel(label);
    state.counters["goal"] = goal;
    state.counters["met"] = value <= goal ? 1 : 0;
}

} // namespace QvBench
