// SPDX-License-Identifier: GPL-2.0-or-later
// How long one DrawStatus takes on the console: the two HP bars and the six status lines,
// as drawn once or twice at every point of damage or gain.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "console/console.h"
#include "engine/engine.h"
#include "tests/support/test_host.h"

namespace vandrelmoor {
namespace {

void BM_DrawStatus(benchmark::State& state) {
  testing::TestHost host;
  Console console(host, nullptr);
  const StageDefinition& stage = kStages[4];
  StageProgram program{console, stage};
  program.fight = {stage.StartWarriorHP, stage.StartWarriorMP, stage.StartEnemyHP,
                   stage.StartEnemyMP, 30000};
  DrawArena(program);
  for (auto _ : state) {
    // A point of damage as the moves take it, so that the bars and numbers change.
    program.fight.EnemyHP = static_cast<std::int16_t>(program.fight.EnemyHP - 1);
    if (program.fight.EnemyHP < -100) program.fight.EnemyHP = stage.StartEnemyHP;
    DrawStatus(program);
    benchmark::DoNotOptimize(console.PixelAt(635 - program.fight.EnemyHP, 350));
  }
  // One DrawStatus's time as a share of one DelayCount(30000) on the console's timeline.
  const double count_seconds = 30000.0 * static_cast<double>(Console::kCountUs) / 1e6;
  state.counters["share_of_30000_counts"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count_seconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawStatus);

}  // namespace
}  // namespace vandrelmoor

BENCHMARK_MAIN();
