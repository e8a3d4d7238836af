// SPDX-License-Identifier: GPL-2.0-or-later
// Pacing on the SDL host in a real window (a private Xvfb): how long 100 counts of
// DelayCount(30000) last with stage 1's arena and status panel redrawn between them, and
// how long an Arrow strike, a Flame wave and a Hyper blast last, each against the time
// its counts give. The cases take turns round after round; the figures are medians.
//
//   bench_pacing [ROUNDS]
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "console/console.h"
#include "engine/engine.h"
#include "hosts/sdl/sdl_host.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor;
using namespace vandrelmoor::bench;

constexpr int kDefaultRounds = 3;
constexpr double kCountSeconds = 1e-6;  // one DelayCount count on the SDL host
constexpr double kDelaySetting = 30000;

struct Case {
  std::string name;
  double nominal_s;
  std::function<void(StageProgram&)> run;
  std::vector<double> seconds;
};

void Restart(StageProgram& program) {
  const StageDefinition& stage = program.stage;
  program.fight = {stage.StartWarriorHP, stage.StartWarriorMP, stage.StartEnemyHP,
                   stage.StartEnemyMP, static_cast<std::int16_t>(kDelaySetting)};
  DrawArena(program);
  DrawStatus(program);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    Unmeasured("pacing", xvfb.Reason());
    return 1;
  }
  std::string error;
  auto host = CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
  if (!host) {
    Unmeasured("pacing", error);
    return 1;
  }
  Console console(*host, nullptr);
  const StageDefinition& stage = kStages[0];
  StageProgram program{console, stage};
  console.ClearScreen();
  console.SetScreenMode(ScreenMode::ArenaMode);
  LoadFighterSprites(program);

  // Durations by the counts: a projectile step is DelaySetting twice over 42 columns; a
  // standard damage point 30000; a Flame wave circle DelaySetting - 3000 twice, 30 drawn
  // and 30 blanked; a Hyper blast damage point DelaySetting twice.
  const double projectile_s = 42 * 2 * kDelaySetting * kCountSeconds;
  std::vector<Case> cases = {
      {"pacing, 100 x DelayCount(30000) with the arena redrawn",
       100 * 30000 * kCountSeconds,
       [](StageProgram& p) {
         for (int i = 0; i < 100; ++i) {
           DrawArena(p);
           DrawStatus(p);
           p.console.DelayCount(30000);
         }
       },
       {}},
      {"pacing, Arrow strike",
       projectile_s + 10 * 30000 * kCountSeconds,
       [](StageProgram& p) { PlayWarriorMove(p, WarriorMove::ArrowStrike); },
       {}},
      {"pacing, Flame wave",
       projectile_s + 60 * 2 * (kDelaySetting - 3000) * kCountSeconds + 10 * 30000 * kCountSeconds,
       [](StageProgram& p) { PlayWarriorMove(p, WarriorMove::FlameWave); },
       {}},
      {"pacing, Hyper blast",
       projectile_s + 30 * 2 * kDelaySetting * kCountSeconds,
       [](StageProgram& p) { PlayWarriorMove(p, WarriorMove::HyperBlast); },
       {}},
  };

  try {
    for (int round = 1; round <= rounds; ++round) {
      for (Case& c : cases) {
        Restart(program);
        // As at a round's key wait: the screen is shown and the counts start from now.
        console.ReadKey();
        const std::int64_t start_us = host->Now();
        c.run(program);
        const double seconds = static_cast<double>(host->Now() - start_us) / 1e6;
        c.seconds.push_back(seconds);
        Note("round %d: %-55s %.4f s (%+.3f %%)", round, c.name.c_str(), seconds,
             (seconds / c.nominal_s - 1.0) * 100.0);
      }
    }
  } catch (const ProgramEnded&) {
    Unmeasured("pacing", "the window was closed");
    return 1;
  }
  for (const Case& c : cases) Figure(c.name, Median(c.seconds), "s", "its counts", c.nominal_s);
  return 0;
}
