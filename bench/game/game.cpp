// SPDX-License-Identifier: GPL-2.0-or-later
// A whole game on the headless host: VANDREL from its title through five won fights and
// four hand-overs to the end of FRAYON5, every pause cut short by a key. The key script is
// a named pipe that this program writes while it reads the trace, answering each wait: "1"
// on the title, Shift on the pictures and refusals, and in the fights a move chosen from
// the status numbers the arena printed. The figure is the CPU time of the stage programs
// (user + system, from wait4 of the one process that each hand-over replaces), against
// the same game with no trace and no shots: the keys that answered the driven game, as a
// key script in a plain file, so that what the automation costs shows. Virtual time
// makes both the same game; a check before the rounds holds the scripted game's trace to
// the driven one's, byte for byte. The rounds take the two in turn. A second line holds
// the driven game against its length on its own timeline, what it lasts in a window. With
// a baseline build's game folder, a third line holds the game without trace or shots
// against the same game played by the baseline's stage programs, in the same rounds.
//
//   bench_game [ROUNDS [GAME_DIR [BASELINE_GAME_DIR]]]
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/headless_game.h"

namespace {

using namespace vandrelmoor::bench;

constexpr int kDefaultRounds = 5;
constexpr std::int64_t kGiveUpUs = 300'000'000;

struct GameResult {
  bool won = false;
  double cpu_seconds = 0.0;
  double game_seconds = 0.0;
  int moves = 0;
  std::string why;
  std::string keys;   // the driven game's answers, as a key script
  std::string trace;  // the trace file's bytes, when the game wrote one
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The game answered line by line through the key pipe, with its trace.
GameResult PlayDriven(const std::string& scratch, const std::string& game_dir) {
  const std::string trace = scratch + "/trace.jsonl";
  HeadlessGame played = PlayHeadlessDriven(game_dir, scratch + "/keys", trace, kGiveUpUs);
  return {played.won,      played.cpu_seconds,    played.game_seconds,
          played.moves,    std::move(played.why), std::move(played.keys),
          ReadWhole(trace)};
}

// The same game from `keys` in a plain file, with or without its trace; no shots.
GameResult PlayScripted(const std::string& scratch, const std::string& game_dir,
                        const std::string& keys, bool with_trace) {
  const std::string trace = scratch + "/scripted.jsonl";
  ScriptedGame played = PlayHeadlessScripted(game_dir, scratch + "/keys.txt", keys,
                                             with_trace ? trace : std::string(), kGiveUpUs);
  GameResult result;
  result.won = played.won;
  result.cpu_seconds = played.cpu_seconds;
  result.why = std::move(played.why);
  if (with_trace && played.won) result.trace = ReadWhole(trace);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  // Absolute: the stage programs run in their own folder.
  const std::string game_dir =
      std::filesystem::absolute(argc > 2 ? argv[2] : VANDRELMOOR_GAME_DIR).string();
  const std::string baseline_dir =
      argc > 3 ? std::filesystem::absolute(argv[3]).string() : std::string();
  const std::string name = "whole headless game with its trace, title to ending";
  // The traces go to memory where the machine has it, as the window game's do: the
  // figure is the automation's cost, not the disk's. The same driven game with its trace
  // on disk is measured beside it.
  ScratchDir disk("vm-bench-game");
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  ScratchDir scratch("vm-bench-game");

  // The keys of the driven game, and the proof that a script file of them plays it again.
  const GameResult first = PlayDriven(scratch.Path(), game_dir);
  if (!first.won) {
    Unmeasured(name, first.why);
    return 1;
  }
  const GameResult again = PlayScripted(scratch.Path(), game_dir, first.keys, true);
  if (!again.won || again.trace != first.trace) {
    Unmeasured(name, again.won ? "the scripted game's trace is not the driven game's" : again.why);
    return 1;
  }

  std::vector<double> driven;
  std::vector<double> bare;
  std::vector<double> scripted;
  std::vector<double> game;
  std::vector<double> baseline;
  std::vector<double> on_disk;
  for (int round = 1; round <= rounds; ++round) {
    // In turn, so that a busy moment of the machine falls on either as often.
    GameResult with;
    GameResult without;
    if (round % 2 == 1) {
      with = PlayDriven(scratch.Path(), game_dir);
      without = PlayScripted(scratch.Path(), game_dir, first.keys, false);
    } else {
      without = PlayScripted(scratch.Path(), game_dir, first.keys, false);
      with = PlayDriven(scratch.Path(), game_dir);
    }
    const GameResult traced = PlayScripted(scratch.Path(), game_dir, first.keys, true);
    const GameResult disk_game = PlayDriven(disk.Path(), game_dir);
    on_disk.push_back(disk_game.cpu_seconds);
    GameResult old;
    if (!baseline_dir.empty()) {
      old = PlayScripted(scratch.Path(), baseline_dir, first.keys, false);
      baseline.push_back(old.cpu_seconds);
    } else {
      old.won = true;
    }
    for (const GameResult* result :
         std::array<const GameResult*, 5>{&with, &without, &traced, &old, &disk_game}) {
      if (!result->won) {
        Unmeasured(name, result->why);
        return 1;
      }
    }
    driven.push_back(with.cpu_seconds);
    bare.push_back(without.cpu_seconds);
    scripted.push_back(traced.cpu_seconds);
    game.push_back(with.game_seconds);
    Note(
        "round %d: %.3f CPU s driven with its trace, %.3f from a script file with its trace, "
        "%.3f without trace; %.1f s of game time, %d moves",
        round, with.cpu_seconds, traced.cpu_seconds, without.cpu_seconds, with.game_seconds,
        with.moves);
  }
  Note("from a script file with its trace (no pipe): %.4f CPU s", Median(scripted));
  Figure(name, Median(driven), "CPU s", "the same game without trace or shots", Median(bare));
  Figure("whole headless game with its trace, against its game time", Median(driven), "CPU s",
         "its game time", Median(game), "s");
  Figure("whole headless game with its trace on disk, title to ending", Median(on_disk), "CPU s",
         "the same game without trace or shots", Median(bare));
  if (!baseline.empty()) {
    // The spread: the least and the greatest of the rounds' ratios.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < baseline.size(); ++i) ratios.push_back(bare[i] / baseline[i]);
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "whole headless game without trace or shots, CPU: %.4f CPU s (the baseline build, SDL "
        "mapped at each exec: %.4f CPU s, ratio %.4f, rounds %.4f–%.4f of %zu)\n",
        Median(bare), Median(baseline), Median(bare) / Median(baseline), *least, *most,
        ratios.size());
  }
  return 0;
}
