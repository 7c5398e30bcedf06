// Formatting a figure, beside the C library doing the nearest thing: the
// amount field against "%11.2f", the number text against "%.7G".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/format.h"

namespace {

// Amounts as the worksheet holds them: dollars and cents up to ten million.
const std::vector<float>& amounts() {
    static const std::vector<float> values = [] {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> cents(-1'000'000'000, 1'000'000'000);
        std::vector<float> v(4096);
        for (float& x : v) x = float(cents(rng)) / 100.0f;
        return v;
    }();
    return values;
}

template <typename Format>
void runOverAmounts(benchmark::State& state, Format format) {
    const std::vector<float>& values = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = format(values[i]);
        benchmark::DoNotOptimize(text);
        i = (i + 1) % values.size();
    }
}

void BM_FormatUsingAmount(benchmark::State& state) {
    runOverAmounts(state, [](float x) { return kavorin::formatUsing("########.##", {x}); });
}

void BM_SnprintfAmount(benchmark::State& state) {
    runOverAmounts(state, [](float x) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%11.2f", double(x));
        return std::string(buf, std::size_t(n));
    });
}

void BM_NumberText(benchmark::State& state) {
    runOverAmounts(state, [](float x) { return kavorin::numberText(x); });
}

void BM_SnprintfNumber(benchmark::State& state) {
    runOverAmounts(state, [](float x) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%.7G", double(x));
        return std::string(buf, std::size_t(n));
    });
}

BENCHMARK(BM_FormatUsingAmount);
BENCHMARK(BM_SnprintfAmount);
BENCHMARK(BM_NumberText);
BENCHMARK(BM_SnprintfNumber);

}  // namespace
