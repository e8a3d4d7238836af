// SPDX-License-Identifier: GPL-2.0-or-later
// A whole game in a window: VANDREL from its title through five won fights and four
// hand-overs to the end of FRAYON5, on a private Xvfb at the window's default size (2 x
// 640 x 480) and the default (software) renderer, with the sound off so that the figure
// is the window's. The player reads the trace that the window host writes and answers
// each wait as the headless game benchmark does ("1" on the title, Shift on the pictures
// and refusals, in the fights a move chosen from the status numbers), pressing and
// releasing the key in the program's window through the X server a moment after the wait
// began. The figure is the CPU time of the stage programs (user + system, from wait4 of
// the one process that each hand-over replaces) over the game's wall time, as a share of
// one core; its peer is the same game played on the headless host in the same run, its
// CPU time over its length on its own timeline.
//
//   bench_window_game [GAME_DIR]   (the stage programs; by default this build's)
#include <sys/resource.h>

#include <functional>
#include <string>
#include <string_view>

#include "bench/support/bench_support.h"
#include "bench/support/headless_game.h"
#include "bench/support/x_client.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor::bench;

constexpr std::int64_t kGiveUpUs = 900'000'000;
// How long after a wait's trace line its key is pressed: the wait has surely begun (a
// press taken in before it would be kept in the queue without ending it).
constexpr std::int64_t kAnswerAfterUs = 40'000;
// A wait whose key shows no trace line by then gets it again.
constexpr std::int64_t kPressAgainUs = 3'000'000;
// The ending's scroll-out prints a line every 30 ms: this long without one, it is over.
constexpr std::int64_t kLastScreenQuietUs = 1'000'000;

struct GameResult {
  bool won = false;
  double cpu_seconds = 0.0;
  double seconds = 0.0;  // wall time in the window, the timeline's length headless
  int moves = 0;
  int pressed_again = 0;
  std::string why;
};

void Finish(GameResult& result, const GamePlayer& player, int status, const rusage& usage) {
  result.cpu_seconds = CpuSeconds(usage);
  result.moves = player.Moves();
  result.won = player.Won() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!result.won && result.why.empty()) {
    result.why = "the game ended in " + player.Program() + " with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

// The X keysym of a key script's key name.
std::string Keysym(const std::string& key) {
  if (key == "Shift") return "Shift_L";
  if (key == "Space") return "space";
  return key;
}

GameResult PlayInWindow(const std::string& game_dir, const std::string& scratch) {
  GameResult result;
  const std::string trace = scratch + "/window-trace.jsonl";
  std::remove(trace.c_str());
  XClient x;
  if (!x.Ready()) {
    result.why = "cannot reach the X server";
    return result;
  }
  const std::int64_t started = MonotonicUs();
  const pid_t pid =
      Start({{game_dir + "/VANDREL"},
             {"VANDRELMOOR_TRACE=" + trace, "VANDRELMOOR_MUTE=1", "XDG_STATE_HOME=" + scratch},
             game_dir});
  GamePlayer player;
  TraceReader reader(trace);
  std::string key;            // the key to press next
  std::int64_t press_at = 0;  // when
  int keys_before = 0;        // the trace's key lines when it was pressed
  std::int64_t pressed_at = -1;
  bool exited = false;
  int status = 0;
  rusage usage{};
  // The end line comes only after the last screen: that screen is known as the ending's
  // scroll-out (FRAYON5's text lines after its last picture) gone quiet.
  bool ending = false;
  bool last_was_text = false;
  std::int64_t last_line_at = started;
  while (!exited && MonotonicUs() < started + kGiveUpUs) {
    const bool progressed = reader.Read([&](const std::string& line) {
      if (line.find("\"file\":\"end2.gif\"") != std::string::npos) ending = true;
      last_was_text = TraceField(line, "ev") == "text";
      last_line_at = MonotonicUs();
      const std::string answer = player.Answer(line);
      if (!answer.empty()) {
        key = answer;
        press_at = MonotonicUs() + kAnswerAfterUs;
        pressed_at = -1;
      }
    });
    const std::int64_t now = MonotonicUs();
    if (pressed_at >= 0 && player.Keys() > keys_before) {
      key.clear();
      pressed_at = -1;
    }
    const bool last_screen =
        player.Ended() || (ending && last_was_text && now - last_line_at > kLastScreenQuietUs);
    if (last_screen && key.empty()) {
      // The last screen stays until a key.
      key = "Space";
      press_at = now + kAnswerAfterUs;
    }
    if (!key.empty() && now >= press_at &&
        (pressed_at < 0 || (now - pressed_at > kPressAgainUs && !last_screen) ||
         (last_screen && now - pressed_at > 200'000))) {
      const ProbedWindow window = x.WindowOf(pid);
      if (window.id != 0) {
        if (pressed_at >= 0 && !last_screen) ++result.pressed_again;
        x.SendKey(window.id, Keysym(key), true);
        x.SendKey(window.id, Keysym(key), false);
        keys_before = player.Keys();
        pressed_at = now;
      }
    }
    if (!progressed) {
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        exited = true;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  result.seconds = static_cast<double>(MonotonicUs() - started) / 1e6;
  if (!exited) {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    result.why = "the game did not end in time";
  }
  reader.Read([&](const std::string& line) { player.Answer(line); });
  Finish(result, player, status, usage);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string game_dir = argc > 1 ? argv[1] : VANDRELMOOR_GAME_DIR;
  const std::string name = "window game, title to ending, 2x window, software renderer";
  // The traces that drive both games go to memory (tmpfs) where the machine has it: a
  // file system's journal would add its own cost to every trace line of both.
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  ScratchDir scratch("vm-bench-window-game");
  const HeadlessGame headless = PlayHeadlessDriven(
      game_dir, scratch.Path() + "/keys", scratch.Path() + "/headless-trace.jsonl", kGiveUpUs);
  if (!headless.won) {
    Unmeasured(name, "headless: " + headless.why);
    return 1;
  }
  Note("headless: %.3f CPU s for %.1f s of game time, %d moves", headless.cpu_seconds,
       headless.game_seconds, headless.moves);
  // The trace that drives both games has a cost of its own: the same headless game again
  // from the keys it was played with, without a trace (virtual time repeats it exactly).
  const ScriptedGame bare =
      PlayHeadlessScripted(game_dir, scratch.Path() + "/replay.keys", headless.keys, {}, kGiveUpUs);
  Note("headless without its trace: %.3f CPU s", bare.cpu_seconds);

  InitXThreads();
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    Unmeasured(name, xvfb.Reason());
    return 0;
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("SDL_RENDER_DRIVER");
  const std::int64_t server_before = CpuNs(xvfb.Pid());
  const GameResult window = PlayInWindow(game_dir, scratch.Path());
  const double server_seconds = static_cast<double>(CpuNs(xvfb.Pid()) - server_before) / 1e9;
  if (!window.won) {
    Unmeasured(name, window.why);
    return 1;
  }
  Note(
      "window: %.3f CPU s for %.1f s of wall time, %d moves, %d keys pressed again; the X "
      "server %.3f CPU s meanwhile",
      window.cpu_seconds, window.seconds, window.moves, window.pressed_again, server_seconds);
  Figure(name, 100.0 * window.cpu_seconds / window.seconds, "% of a core", "the headless game",
         100.0 * headless.cpu_seconds / headless.game_seconds);
  return 0;
}
