// The cost of drawing: one 80-character row written into the screen model.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "console/scripted_terminal.h"

namespace {

void BM_WriteTextRow(benchmark::State& state) {
    kavorin::ScriptedTerminal term;
    kavorin::Console con(term);
    const std::string row(80, 'x');
    for (auto _ : state) {
        con.placeCursor(12, 1);
        con.writeText(row, kavorin::LineEnd::Stay);
        benchmark::DoNotOptimize(con.screen().at(12, 80));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_WriteTextRow);

}  // namespace
