// The yardstick of the drawing benchmarks: painting a whole 1920 x 1080
// Cairo image surface with one colour. Other benchmarks report their time
// in milliseconds and as a multiple of this fill.
#pragma once

#include "BenchGoal.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>

namespace QvBench {

constexpr int kFillWidth = 1920;
constexpr int kFillHeight = 1080;

// Nanoseconds of one plain fill, once PlainFill has run.
inline double g_fillNs = 0;

inline void Report(benchmark::State& state, double ns)
{
    state.counters["ms"] = ns / 1e6;
    if (g_fillNs > 0) state.counters["per_fill"] = ns / g_fillNs;
}

// Register it first (BENCHMARK(QvBench::PlainFill)) so that the others can
// report against it.
inline void PlainFill(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFillWidth, kFillHeight);
    cairo_t* cr = cairo_create(surface);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_paint(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    g_fillNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    Report(state, g_fillNs);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace QvBench
