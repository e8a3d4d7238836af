// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window host: the screen (hosts/sdl/sdl_screen) and the sound
// (hosts/sdl/sdl_sound) joined to the real clock, the keyboard and the hand-over.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "console/key_names.h"
#include "console/pc_clock.h"
#include "console/printable.h"
#include "hosts/png/shots_folder.h"
#include "hosts/posix/clock.h"
#include "hosts/posix/exec.h"
#include "hosts/posix/program_file.h"
#include "hosts/posix/signals.h"
#include "hosts/sdl/key_repeat.h"
#include "hosts/sdl/sdl_handover.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_readback.h"
#include "hosts/sdl/sdl_screen.h"
#include "hosts/sdl/sdl_sound.h"
#include "hosts/sdl/window_state.h"
#include "hosts/sdl/x_connection.h"
#include "hosts/sdl/x_error_filter.h"

namespace vandrelmoor {
namespace {

// One display refresh at 60 Hz: drawing without waiting is shown this long after it began.
constexpr std::int64_t kRefreshUs = 16'667;
// SDL's look at the window system when nothing came from it meanwhile.
constexpr std::int64_t kLookAtLeastEveryUs = 1'000'000;

// SDL's video for the life of the host; every host owns one.
struct SdlLibrary {
  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary() {
    if (!video_left_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!audio_left_ && !video_left_) SDL_Quit();
  }
  // The audio device is left to the exec that follows: SDL_Quit would close it and wait.
  void LeaveAudio() { audio_left_ = true; }
  // The window is lost to another client: SDL's quit would wait for it without end, or
  // close its second connection to a lost server, where Xlib would end the program with
  // status 1. The process's end lets go of both.
  void LeaveVideo() { video_left_ = true; }

 private:
  bool audio_left_ = false;
  bool video_left_ = false;
};

// SDL's event wait sleeps in the window system's connection, where a signal noted by the
// stop-signal handler does not reach it: a thread watches the signal pipe and wakes the
// wait with an event of its own, so waits need no periodic look at the signals.
class StopSignalWaker {
 public:
  StopSignalWaker() : shutdown_(eventfd(0, EFD_CLOEXEC)) {
    const int signal_fd = StopSignalFd();
    if (signal_fd < 0 || shutdown_ < 0) return;
    thread_ = std::thread([signal_fd, shutdown = shutdown_] {
      // The handler runs on the game's thread, not here.
      sigset_t stop;
      sigemptyset(&stop);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
      pthread_sigmask(SIG_BLOCK, &stop, nullptr);
      std::array<pollfd, 2> fds{{{signal_fd, POLLIN, 0}, {shutdown, POLLIN, 0}}};
      while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
      }
      if ((fds[0].revents & POLLIN) != 0 && (fds[1].revents & POLLIN) == 0) {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
      }
    });
  }
  StopSignalWaker(const StopSignalWaker&) = delete;
  StopSignalWaker& operator=(const StopSignalWaker&) = delete;
  // Stops the thread; before SDL goes down, since the thread may push an event.
  ~StopSignalWaker() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(shutdown_, &one, sizeof one);
      thread_.join();
    }
    if (shutdown_ >= 0) close(shutdown_);
  }

 private:
  int shutdown_;
  std::thread thread_;
};

class SdlHost final : public Host, public SdlReadback {
 public:
  SdlHost(std::unique_ptr<SdlLibrary> library, const ProgramIdentity& program, SdlSettings settings,
          std::optional<HandoverRecord> record)
      : library_(std::move(library)),
        program_(program),
        settings_(std::move(settings)),
        record_(std::move(record)) {
    // A record whose part of ours is garbled was refused by the program's entry.
    if (record_) part_ = ReadSdlHandover(*record_).value_or(SdlHandover{});
    start_us_ = record_ ? record_->run_start_monotonic_us : MonotonicUs();
    output_lost_ = record_ && record_->output_lost;
  }

  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override { TearDown(); }

  // Opens the window and the sound; "" on success, else the reason.
  std::string Open() {
    // Within a run the window stays as the player left it; a new run starts where the
    // last one ended, but for what the variables ask.
    // What the last run left (the run's previous program wrote it, keeping what the run
    // was asked for out of it).
    if (!settings_.window_state.empty()) {
      std::string refused;
      remembered_ = LoadWindowState(settings_.window_state, &refused);
      // Said once a run, by its first program.
      if (!refused.empty() && !record_) {
        std::fprintf(stderr, "%s: the window's state file %s is ignored: %s\n",
                     Printable(program_.name).c_str(), Printable(settings_.window_state).c_str(),
                     refused.c_str());
      }
    }
    std::optional<WindowPlace> place = record_ ? part_.window : std::optional<WindowPlace>{};
    if (!record_ && remembered_) {
      place = remembered_->place;
      if (settings_.scale) {
        place->width = 640 * *settings_.scale;
        place->height = 480 * *settings_.scale;
      }
      if (settings_.fullscreen) place->fullscreen = *settings_.fullscreen;
    }
    if (std::string reason = screen_.Open(program_, settings_, place); !reason.empty()) {
      return reason;
    }
    waker_.emplace();
    // Events the game has no use for would only wake the waits.
    SDL_StopTextInput();
    // Key releases stay: they end a held key's repeat.
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_TEXTINPUT, SDL_TEXTEDITING}) {
      SDL_EventState(type, SDL_IGNORE);
    }
    screen_.Reveal();
    x_ = XConnection(screen_.Window());
    // The window destroyed by another client, or the X server lost, ends the game as a
    // close does (WindowLost).
    NoteLostConnection(x_.XDisplay(), &x_lost_);
    if (x_.Valid()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    IgnoreErrorsOfOwnWindowGone(x_.XWindow());
    if (!settings_.shots.empty()) shots_ = ShotsFolder(settings_.shots);
    const bool muted =
        record_ ? part_.muted : settings_.mute.value_or(remembered_ && remembered_->muted);
    const int volume = settings_.volume.value_or(remembered_ ? remembered_->volume : 100);
    return sound_.Open(settings_, record_.has_value(), muted, volume, program_.name);
  }

  std::int64_t Now() override { return MonotonicUs() - start_us_; }

  std::uint32_t ClockTicks() override { return TicksAt(LocalTimeOfDayUs()); }

  void Present(const FrameView& frame) override {
    NoteDrawn(frame);
    Show(frame);
    LogFrame(frame.mode);
  }

  void FrameDrawn(const FrameView& frame) override {
    // The window is at most one refresh behind the drawing: the first change after a
    // showing waits, for the game's next wait (which shows it) or a refresh's time of
    // drawing on. Showing it at once would draw the window twice for every step of an
    // animation: the step's first stroke, then the step again at its count.
    NoteDrawn(frame);
    const std::int64_t now = MonotonicUs();
    if (first_unshown_us_ < 0) first_unshown_us_ = now;
    if (now - first_unshown_us_ < kRefreshUs) return;
    Show(frame);
  }

  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override {
    if (closed_) return WaitOutcome::Closed;
    if (!screen_.IsOpen()) return WaitWithoutWindow(until_us);
    bool delivered = false;
    // SDL's look at the window system is a handful of system calls, and most of the
    // game's waits are counts that no event comes during: the sleep on the connection
    // tells whether anything came at all, and only then does SDL look.
    bool look = !x_.Valid();  // events may have come: look into SDL's queue
    bool known = look;        // what came by now is known
    for (;;) {
      // A stop signal interrupts the event wait; the console ends the program.
      if (PendingStopSignal() != 0) return WaitOutcome::Closed;
      if (WindowLost()) return WaitOutcome::Closed;
      // The audio device stops once its last tone has played out; this wait wakes for it.
      const std::int64_t sound_look_us = sound_.Tend(Now());
      // SDL also keeps the screen saver away when it looks: once a second at least.
      const std::int64_t now_us = MonotonicUs();
      if (look || now_us - last_look_us_ > kLookAtLeastEveryUs) {
        last_look_us_ = now_us;
        // One look at the window system, then SDL's queue emptied without looking again.
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
          if (Handle(event, sink, delivered)) return WaitOutcome::Closed;
          if (delivered && kind == WaitKind::KeyWait) return WaitOutcome::Key;
        }
      }
      ExpireNotice();
      if (const std::optional<KeyPress> repeated = repeat_.Due(Now())) {
        sink.OnKeyPress(*repeated);
        delivered = true;
        if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
      }
      const std::int64_t left_us = until_us < 0 ? -1 : until_us - Now();
      if (until_us >= 0 && left_us <= 0) {
        // A wait that has not slept still takes in what came (a key pressed meanwhile).
        if (!known) {
          known = true;
          look = SleepOnConnection(0);
          if (look) continue;
        }
        break;
      }
      // -1 waits without limit; a held key's next repeat ends the wait too.
      std::int64_t slice_us = left_us;
      if (repeat_.NextUs() >= 0) {
        const std::int64_t repeat_us = std::max<std::int64_t>(repeat_.NextUs() - Now(), 0);
        slice_us = slice_us < 0 ? repeat_us : std::min(slice_us, repeat_us);
      }
      if (sound_look_us >= 0) {
        const std::int64_t sound_us = std::max<std::int64_t>(sound_look_us - Now(), 1'000);
        slice_us = slice_us < 0 ? sound_us : std::min(slice_us, sound_us);
      }
      // A notice goes when its time is up: the only wake-up a message costs.
      if (const std::int64_t notice_us = NoticeLeftUs(); notice_us >= 0) {
        const std::int64_t expiry_us = std::max<std::int64_t>(notice_us, 1'000);
        slice_us = slice_us < 0 ? expiry_us : std::min(slice_us, expiry_us);
      }
      look = x_.Valid() ? SleepOnConnection(slice_us) : SleepInSdl(slice_us);
      known = true;
    }
    return delivered ? WaitOutcome::Key : WaitOutcome::Deadline;
  }

  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    sound_.Sound(hz, start_us, duration_us);
  }

  std::string Exec(std::string_view program, const Handover& handover) override {
    return exec_.Exec(program, handover, [this](HandoverRecord& record) {
      record.run_start_monotonic_us = start_us_;
      record.timeline_us = Now();
      PutSdlHandover({screen_.Place(), sound_.Muted()}, record);
      record.output_lost = record.output_lost || OutputLost();
      TearDown(true);
    });
  }

  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return OpenProgramFileOrSay(program_.name, name);
  }

  std::vector<KeyPress> InheritedKeys() override {
    return record_ ? record_->queued_keys : std::vector<KeyPress>{};
  }

  // As the headless host writes it: into the folder opened at the start, by a rename.
  void Ending(const FrameView& frame) override {
    std::string error;
    if (!shots_.WriteFinal(frame, error)) {
      std::fprintf(stderr, "%s: %s\n", Printable(program_.name).c_str(), Printable(error).c_str());
      output_lost_ = true;
    }
  }

  int StopRequested() override { return PendingStopSignal(); }
  bool OutputLost() override { return output_lost_ || sound_.WavLost(); }

  // SdlReadback
  std::vector<std::uint32_t> ReadWindow(int& width, int& height) override {
    return screen_.ReadWindow(width, height);
  }
  SDL_Window* Window() override { return screen_.Window(); }
  int AudioRate() override { return sound_.DeviceRate(); }
  void SetProgramsFolder(std::string folder) override {
    exec_.SetProgramsFolder(std::move(folder));
  }

  // Until the player presses a key or closes the window (or a stop signal comes), the
  // title saying so.
  // Any key closes it, Shift, Ctrl or Alt alone included; the window's own keys still
  // work (Ctrl+F5 takes the last screen), so a modifier closes when it is let go with no
  // other key pressed meanwhile.
  void HoldLastScreen() override {
    if (!screen_.IsOpen() || closed_) return;
    screen_.SetTitle(program_.window_title + " \u2014 press a key to close");
    lasting_message_ = "Press a key to close";
    ShowMessages();
    SDL_Keycode modifier = SDLK_UNKNOWN;  // the modifier down alone, if any
    for (;;) {
      // The last tune (a defeat's) plays out under the last screen, then its device stops.
      const std::int64_t sound_look_us = sound_.Tend(Now());
      std::int64_t wake_us = sound_look_us < 0 ? -1 : sound_look_us - Now();
      if (const std::int64_t notice_us = NoticeLeftUs(); notice_us >= 0) {
        wake_us = wake_us < 0 ? notice_us : std::min(wake_us, notice_us);
      }
      const int timeout_ms =
          wake_us < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(wake_us, 1'000) / 1'000);
      SDL_Event event;
      if (WindowLost()) return;
      const int got = SDL_WaitEventTimeout(&event, timeout_ms);
      if (PendingStopSignal() != 0) return;
      ExpireNotice();
      if (got == 0) {
        if (timeout_ms < 0) return;  // the event wait failed
        continue;
      }
      if (TakeWindowEvent(event)) return;
      switch (event.type) {
        case SDL_KEYDOWN: {
          if (event.key.repeat != 0) break;
          if (IsModifierKey(event.key.keysym.sym)) {
            modifier = event.key.keysym.sym;
            break;
          }
          modifier = SDLK_UNKNOWN;
          const HostKey key =
              HostKeyFor(event.key.keysym.sym, static_cast<std::uint16_t>(event.key.keysym.mod));
          if (key == HostKey::None) return;
          if (key != HostKey::Pause && TakeHostKey(key)) return;
          break;
        }
        case SDL_KEYUP:
          if (modifier != SDLK_UNKNOWN && modifier == event.key.keysym.sym) return;
          break;
        default:
          break;
      }
    }
  }

 private:
  // The rows drawn since the window was last shown: those of every frame handed over
  // since, shown or not.
  void NoteDrawn(const FrameView& frame) {
    drawn_top_ = std::min(drawn_top_, frame.changed_top);
    drawn_end_ = std::max(drawn_end_, frame.changed_end);
  }

  void Show(const FrameView& frame) {
    first_unshown_us_ = -1;
    FrameView drawn = frame;
    drawn.changed_top = drawn_top_;
    drawn.changed_end = drawn_end_;
    screen_.Show(drawn);
    drawn_top_ = FrameView::kAllRows;
    drawn_end_ = 0;
  }

  // VANDRELMOOR_FRAME_LOG: one line "<CLOCK_MONOTONIC microseconds> <mode>" each time the
  // console shows its frame as it starts to wait, so a benchmark can see when a screen
  // was complete in the window (start-up, hand-over).
  void LogFrame(ScreenMode mode) {
    if (settings_.frame_log.empty()) return;
    if (std::FILE* file = std::fopen(settings_.frame_log.c_str(), "a")) {
      const char* name = mode == ScreenMode::ArenaMode     ? "arena"
                         : mode == ScreenMode::PictureMode ? "picture"
                                                           : "unset";
      std::fprintf(file, "%lld %s\n", static_cast<long long>(MonotonicUs()), name);
      std::fclose(file);
    }
  }

  // Sleeps `slice_us` (-1: without limit) or until the X server sends something or a stop
  // signal comes; true when there may be events to take.
  bool SleepOnConnection(std::int64_t slice_us) {
    if (x_.EventsQueued() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    std::array<pollfd, 2> fds{{{x_.Fd(), POLLIN, 0}, {StopSignalFd(), POLLIN, 0}}};
    const timespec slice{static_cast<time_t>(slice_us / 1'000'000),
                         static_cast<long>(slice_us % 1'000'000) * 1'000};
    const int ready =
        ppoll(fds.data(), fds[1].fd >= 0 ? 2 : 1, slice_us < 0 ? nullptr : &slice, nullptr);
    return ready != 0;
  }

  // The same through SDL's event wait, for a window that is no X11 one.
  bool SleepInSdl(std::int64_t slice_us) {
    if (slice_us >= 0 && slice_us < 1'000) {
      // Below the event wait's millisecond: sleep the rest precisely, then look again.
      const timespec rest{0, static_cast<long>(slice_us) * 1'000};
      nanosleep(&rest, nullptr);
      return true;
    }
    // A stop signal wakes this wait through the waker's event.
    const int timeout_ms = slice_us < 0 ? -1
                                        : static_cast<int>(std::min<std::int64_t>(
                                              slice_us / 1'000, std::numeric_limits<int>::max()));
    SDL_WaitEventTimeout(nullptr, timeout_ms);
    return true;
  }

  // After a failed hand-over SDL is gone; time still passes for the program's last steps.
  WaitOutcome WaitWithoutWindow(std::int64_t until_us) {
    if (until_us < 0) return WaitOutcome::Closed;
    for (std::int64_t left_us = until_us - Now(); left_us > 0; left_us = until_us - Now()) {
      const timespec rest{static_cast<time_t>(left_us / 1'000'000),
                          static_cast<long>(left_us % 1'000'000) * 1'000};
      nanosleep(&rest, nullptr);
    }
    return WaitOutcome::Deadline;
  }

  // Returns true when the window was closed.
  bool Handle(const SDL_Event& event, KeySink& sink, bool& delivered) {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Keys released elsewhere send no release here; a modifier that went down here
          // began a combination for another window (Alt+Tab).
          repeat_.ReleaseAll();
          pending_modifier_.reset();
          if (settings_.pause_unfocused) return PauseUntilResumed(true);
        }
        [[fallthrough]];
      case SDL_QUIT:
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
      case SDL_SYSWMEVENT:
        closed_ = TakeWindowEvent(event);
        return closed_;
      case SDL_KEYDOWN: {
        // The system's own key repeat is not the PC's: repeat_ repeats at the PC's pace.
        if (event.key.repeat != 0) return false;
        const SDL_Keycode sym = event.key.keysym.sym;
        const auto mod = static_cast<std::uint16_t>(event.key.keysym.mod);
        // Another key going down ends a held key's repeat, as on the PC.
        repeat_.ReleaseAll();
        if (const HostKey host_key = HostKeyFor(sym, mod); host_key != HostKey::None) {
          // The Ctrl or Alt that began the combination was the host's too: the game is
          // left as if nothing had been pressed.
          pending_modifier_.reset();
          return TakeHostKey(host_key);
        }
        const std::optional<std::string> name = SdlKeyName(sym, mod);
        const std::optional<KeyPress> press = name ? KeyFromName(*name) : std::nullopt;
        if (IsModifierKey(sym)) {
          // Whether Shift, Ctrl or Alt goes to the game is known only from what follows:
          // released alone or with a game key it does, begun a window combination it
          // does not. One held before goes to the game now.
          DeliverPendingModifier(sink, delivered);
          pending_modifier_ = {event.key.keysym.sym, press.value_or(WakeOnlyPress(event))};
          return false;
        }
        DeliverPendingModifier(sink, delivered);
        if (!press) {
          // A key the game's keyboard gives no character for (Caps Lock, Ctrl with a
          // letter ...) still wakes a wait, as any key press does on the PC.
          sink.OnKeyPress(WakeOnlyPress(event));
          delivered = true;
          return false;
        }
        sink.OnKeyPress(*press);
        repeat_.Press(event.key.keysym.scancode, *press, Now());
        delivered = true;
        return false;
      }
      case SDL_KEYUP:
        repeat_.Release(event.key.keysym.scancode);
        if (pending_modifier_ && pending_modifier_->sym == event.key.keysym.sym) {
          DeliverPendingModifier(sink, delivered);
        }
        return false;
      default:
        return false;
    }
  }

  // A key the game's keyboard gives no character for, by the one-word name a key script
  // spells it with.
  static KeyPress WakeOnlyPress(const SDL_Event& event) {
    const std::string name = SdlWakeOnlyKeyName(event.key.keysym.sym, event.key.keysym.scancode,
                                                static_cast<std::uint16_t>(event.key.keysym.mod));
    return KeyFromName(name).value_or(KeyPress{0, 0, false, name});
  }

  struct PendingModifier {
    SDL_Keycode sym = 0;
    KeyPress press;
  };

  void DeliverPendingModifier(KeySink& sink, bool& delivered) {
    if (!pending_modifier_) return;
    sink.OnKeyPress(pending_modifier_->press);
    pending_modifier_.reset();
    delivered = true;
  }

  // The window's own events while no game wait runs (a pause, the last screen): true when
  // the window was closed.
  bool TakeWindowEvent(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        return true;
      case SDL_SYSWMEVENT:
        destroyed_ = destroyed_ || IsDestroyOf(event.syswm.msg, x_.XWindow());
        return WindowLost();
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
        screen_.HandleWindowEvent(event);
        return false;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        screen_.HandleWindowEvent(event);
        return false;
      default:
        return false;
    }
  }

  // Whether the window is gone other than by a close: destroyed by another client, or
  // the connection to the X server lost. Said once, in one line.
  bool WindowLost() {
    if (!destroyed_ && !x_lost_) return false;
    if (!lost_said_) {
      lost_said_ = true;
      std::fprintf(stderr, "vandrelmoor: %s; the game ends as when its window is closed\n",
                   x_lost_ ? "the connection to the X server was lost"
                           : "the window was destroyed by another program");
    }
    closed_ = true;
    return true;
  }

  // The window's own keys; true when the window was closed meanwhile.
  bool TakeHostKey(HostKey key) {
    switch (key) {
      case HostKey::ToggleFullscreen:
        screen_.ToggleFullscreen();
        return false;
      case HostKey::Screenshot:
        Notice(screen_.SaveShown());
        return false;
      case HostKey::ToggleMute:
        sound_.ToggleMute();
        Notice(sound_.Muted() ? "Sound off" : "Sound on");
        return false;
      case HostKey::Pause:
        return PauseUntilResumed(false);
      case HostKey::None:
        return false;
    }
    return false;
  }

  // Freezes the game where it is: the timeline stops (the time paused is taken out of
  // Now), the queued sound holds, and no key reaches the game. The Pause key again, or
  // the focus coming back when it was lost focus that paused, goes on exactly there.
  // Returns true when the window was closed (or a stop signal came) meanwhile.
  bool PauseUntilResumed(bool by_focus) {
    const std::int64_t paused_at = MonotonicUs();
    repeat_.ReleaseAll();
    sound_.Hold(true);
    screen_.SetTitle(program_.window_title + " \u2014 Paused");
    lasting_message_ = "Paused \u2014 press Pause to go on";
    ShowMessages();
    bool closed = false;
    for (bool paused = true; paused && !closed;) {
      SDL_Event event;
      if (WindowLost()) break;
      const std::int64_t notice_us = NoticeLeftUs();
      const int timeout_ms =
          notice_us < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(notice_us, 1'000) / 1'000);
      const int got = SDL_WaitEventTimeout(&event, timeout_ms);
      ExpireNotice();
      if (got == 0) continue;
      if (PendingStopSignal() != 0) break;
      closed = TakeWindowEvent(event);
      if (by_focus && event.type == SDL_WINDOWEVENT &&
          event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        paused = false;
      }
      switch (event.type) {
        case SDL_KEYDOWN:
          if (event.key.repeat != 0) break;
          if (const HostKey key = HostKeyFor(event.key.keysym.sym,
                                             static_cast<std::uint16_t>(event.key.keysym.mod));
              key == HostKey::Pause) {
            paused = false;
          } else if (key != HostKey::None) {
            closed = TakeHostKey(key);
          }
          break;
        default:
          break;
      }
    }
    closed_ = closed_ || closed;
    pending_modifier_.reset();
    start_us_ += MonotonicUs() - paused_at;
    screen_.SetTitle(program_.window_title);
    lasting_message_.clear();
    ShowMessages();
    sound_.Hold(false);
    return closed || PendingStopSignal() != 0;
  }

  // The host's messages over the picture: a notice at the top for a moment (a screenshot's
  // name, the sound turned on or off), and at the bottom what lasts (the pause, the last
  // screen).
  static constexpr std::int64_t kNoticeUs = 2'000'000;

  void ShowMessages() { screen_.SetMessages(notice_, lasting_message_); }

  void Notice(std::string text) {
    notice_ = std::move(text);
    notice_until_us_ = MonotonicUs() + kNoticeUs;
    ShowMessages();
  }

  // How long the notice stays yet, or -1 when there is none.
  std::int64_t NoticeLeftUs() const {
    return notice_.empty() ? -1 : std::max<std::int64_t>(notice_until_us_ - MonotonicUs(), 0);
  }

  void ExpireNotice() {
    if (!notice_.empty() && MonotonicUs() >= notice_until_us_) {
      notice_.clear();
      ShowMessages();
    }
  }

  // Keeps the window's place and the sound for the next run.
  void KeepWindowState() {
    if (settings_.window_state.empty() || !screen_.IsOpen()) return;
    const std::optional<WindowPlace> place = screen_.Place();
    if (!place) return;
    const WindowState kept =
        StateToKeep({*place, sound_.Muted(), sound_.Volume()}, remembered_,
                    {settings_.scale, settings_.fullscreen, settings_.mute, settings_.volume});
    if (const std::string error = SaveWindowState(settings_.window_state, kept); !error.empty()) {
      std::fprintf(stderr, "vandrelmoor: the window's place is not kept: %s\n",
                   Printable(error).c_str());
    }
  }

  // `for_exec`: the exec that follows ends the audio device, which is not waited for.
  // Otherwise the window goes first, and the device is closed after it.
  void TearDown(bool for_exec = false) {
    KeepWindowState();
    waker_.reset();
    x_ = XConnection();
    if (for_exec) {
      sound_.LeaveToExec(Now());
      if (library_) library_->LeaveAudio();
    }
    // A window lost to another client is left to the process's end: SDL would hide it
    // first and wait for the server to say it is hidden, which no server says of a
    // destroyed window, nor a lost connection of any.
    if (x_lost_ || destroyed_) {
      screen_.Abandon();
      if (library_) library_->LeaveVideo();
    }
    screen_.Close();
    IgnoreErrorsOfOwnWindowGone(0);  // its number may be another client's from now on
    sound_.Close();
    library_.reset();
  }

  std::unique_ptr<SdlLibrary> library_;
  ProgramIdentity program_;
  SdlSettings settings_;
  std::optional<HandoverRecord> record_;
  SdlHandover part_;
  std::optional<WindowState> remembered_;
  std::string notice_;
  std::int64_t notice_until_us_ = 0;  // CLOCK_MONOTONIC
  std::string lasting_message_;
  std::optional<StopSignalWaker> waker_;
  SdlScreen screen_;
  XConnection x_;
  SdlSound sound_;
  KeyRepeat repeat_;
  std::int64_t start_us_ = 0;
  std::int64_t first_unshown_us_ = -1;  // when the frame first changed since it was shown
  // The rows drawn since the window was last shown; at first all.
  int drawn_top_ = 0;
  int drawn_end_ = FrameView::kAllRows;
  std::int64_t last_look_us_ = 0;  // SDL's last look at the window system
  bool closed_ = false;
  bool destroyed_ = false;  // another client destroyed the window
  bool x_lost_ = false;     // Xlib lost the connection to the X server (set from within Xlib)
  bool lost_said_ = false;
  bool output_lost_ = false;  // a shot was not written (and said so), here or before
  StageExec exec_;
  std::optional<PendingModifier> pending_modifier_;
  ShotsFolder shots_;
};

// SDL's video drivers but Wayland's, for SDL_HINT_VIDEODRIVER, when no Wayland display can
// be reached: one named relative to the user's runtime folder (the usual way) while that
// folder is not set. libwayland would say so on standard error in a line of its own as SDL
// tries it; "" when Wayland may be there (or SDL's driver was chosen by the player).
std::string DriversButAnUnreachableWayland() {
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen != nullptr && *chosen != '\0') {
    return {};
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((display != nullptr && display[0] == '/') || (runtime != nullptr && runtime[0] == '/')) {
    return {};
  }
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view driver = SDL_GetVideoDriver(i);
    if (driver == "wayland") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
  }
  return drivers;
}

// Why no window can be opened: no display named at all, or the one named not reached.
std::string NoDisplayReason() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* display = std::getenv(name);
    if (display != nullptr && *display != '\0') {
      return std::string("cannot reach the display \"") + Printable(display) + "\" named by " +
             name + ": is its server running, and may this user connect to it? (or use " +
             "VANDRELMOOR_HEADLESS=1)";
    }
  }
  return "no display: set DISPLAY (X11) or WAYLAND_DISPLAY, or use VANDRELMOOR_HEADLESS=1";
}

}  // namespace

std::unique_ptr<Host> CreateSdlHost(const ProgramIdentity& program, const SdlSettings& settings,
                                    std::optional<HandoverRecord> previous, std::string& error) {
  // The game takes no text (SDL's text input stays off), so the X input method that SDL
  // opens needs no compose table: read from a file of thousands of lines in a UTF-8
  // locale, it is half of a program's start. A table the player named is still read.
  const bool compose_unset = std::getenv("XCOMPOSEFILE") == nullptr;
  if (compose_unset) setenv("XCOMPOSEFILE", "/dev/null", 1);
  // One window class for every stage program, which SDL would take from each program's
  // file name: a dock then keeps the game's window as one entry across hand-overs, and
  // matches it to the menu entry (its StartupWMClass). SDL reads it as the video starts.
  const bool class_unset = std::getenv("SDL_VIDEO_X11_WMCLASS") == nullptr;
  if (class_unset) setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
  // The name a sound server's mixer shows for the game, the same in every stage program.
  SDL_SetHint(SDL_HINT_APP_NAME, "Vandrelmoor");
  if (const std::string drivers = DriversButAnUnreachableWayland(); !drivers.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  const int video = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (compose_unset) unsetenv("XCOMPOSEFILE");
  if (class_unset) unsetenv("SDL_VIDEO_X11_WMCLASS");
  if (video != 0) {
    error = std::string("no display: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  auto library = std::make_unique<SdlLibrary>();
  // With no display to reach, SDL falls back to its invisible offscreen driver: the game
  // would run where nobody sees it and wait for keys nobody can press.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (wanted == nullptr || *wanted == '\0') &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error = NoDisplayReason();
    return nullptr;
  }
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) IgnoreMessagesToGoneWindows();
  auto host = std::make_unique<SdlHost>(std::move(library), program, settings, std::move(previous));
  if (std::string reason = host->Open(); !reason.empty()) {
    error = reason;
    return nullptr;
  }
  return host;
}

std::unique_ptr<Host> CreateSdlHost(const ProgramIdentity& program, std::string& error) {
  SettingReader reader([](const char* name) { return std::getenv(name); });
  SdlSettings settings = ReadSdlSettings(reader);
  // A window made this way (tests, benchmarks) keeps no place between runs.
  settings.window_state.clear();
  return CreateSdlHost(program, settings, HandoverFromEnvironment(), error);
}

}  // namespace vandrelmoor
