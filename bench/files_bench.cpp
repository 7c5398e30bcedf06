// The cost of file names in a large directory: one save of a worksheet
// under a name typed in another case than the file it replaces, and the
// start-up's reading of kavorin.ini, in directories of 10, 10,000 and
// 100,000 files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/scripted_terminal.h"
#include "core/context.h"
#include "files/worksheet_dialogs.h"
#include "setup/config_file.h"

namespace {

namespace fs = std::filesystem;

// A directory of files named like a loan officer's worksheets, made once per size.
class ManyFiles {
  public:
    explicit ManyFiles(int files) {
        char pattern[] = "/tmp/kavorin-files-bench.XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        path_ = pattern;
        for (int i = 0; i < files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "client%06d.kvr", i);
            std::ofstream(path_ / name);
        }
        std::ofstream(path_ / "CLIENT.kvr");
        std::ofstream(path_ / "kavorin.ini") << "0,0,28,36,\"\"\r\n";
    }
    ~ManyFiles() { fs::remove_all(path_); }
    ManyFiles(const ManyFiles&) = delete;
    ManyFiles& operator=(const ManyFiles&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void BM_SaveInALargeDirectory(benchmark::State& state) {
    const ManyFiles dir(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kavorin::ScriptedTerminal term;
        kavorin::Context ctx(term, dir.path());
        // "client" is CLIENT.kvr: the question is answered with Enter.
        term.type("client\r\r");
        kavorin::saveWorksheet(ctx);
        benchmark::DoNotOptimize(term.presents());
    }
}
BENCHMARK(BM_SaveInALargeDirectory)
    ->Arg(10)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadSettingsInALargeDirectory(benchmark::State& state) {
    const ManyFiles dir(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kavorin::ScriptedTerminal term;
        kavorin::Context ctx(term, dir.path());
        kavorin::loadSettings(ctx);
        benchmark::DoNotOptimize(ctx.settings.maxTotalRatio);
    }
}
BENCHMARK(BM_ReadSettingsInALargeDirectory)
    ->Arg(10)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
