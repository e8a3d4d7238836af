// The SDL2 window host. The console's frame buffer (palette indices) is turned into
// colours here and shown scaled in a resizable window; keys come from the keyboard, the
// tone generator goes to the audio device, and time is the real clock.
//
// Under a software display (Xvfb, no GPU) SDL's accelerated renderer is a software OpenGL
// costing about 100 MB and a third of a core at 60 Hz; its plain window-surface renderer
// costs a tenth of that. The software renderer is therefore the default, and
// VANDRELMOOR_RENDERER=accelerated picks the other.
#include "console/sdl/sdl_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "console/key_names.h"
#include "console/palette.h"
#include "console/pc_clock.h"
#include "console/png/screenshot.h"
#include "console/process/clock.h"
#include "console/process/exec.h"
#include "console/process/handover.h"
#include "console/process/signals.h"
#include "console/sdl/key_repeat.h"
#include "console/sdl/screen_fit.h"
#include "console/sdl/sdl_keys.h"
#include "console/sdl/sdl_readback.h"
#include "console/sdl/user_screenshot.h"
#include "console/sdl/wav_writer.h"
#include "console/sdl/x_error_filter.h"
#include "console/tone_synth.h"

namespace vandrelmoor {
namespace {

constexpr int kDefaultScale = 2;
// One display refresh at 60 Hz: drawing without waiting is shown at most this often.
constexpr std::int64_t kRefreshUs = 16'667;
constexpr int kAudioRate = 48'000;
constexpr std::uint16_t kAudioBufferSamples = 1'024;
// More queued sound than this means the device has fallen behind the timeline: new
// samples are dropped rather than heard late.
constexpr std::int64_t kMaxQueuedUs = 500'000;
// Frames are compared and redrawn in bands of this many rows (a text row of PictureMode,
// half of one in ArenaMode), so the menu's few changing cells cost little to show.
constexpr int kBandRows = 8;

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

std::string EnvString(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Whether SDL can find anything to sound on: ALSA's device nodes or a sound server's
// socket, or a driver named by the user. With none, SDL's audio would open no device and
// only keep a thread that looks for sound cards ten times a second, which also holds up
// the hand-over while it is stopped.
bool SoundOutputMayExist() {
  if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("PULSE_SERVER") != nullptr) {
    return true;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    if (entry.path().filename().string().starts_with("pcm")) return true;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
    for (const char* socket : {"pulse/native", "pipewire-0"}) {
      if (std::filesystem::exists(std::filesystem::path(runtime) / socket, error)) return true;
    }
  }
  return false;
}

// VANDRELMOOR_VOLUME: 0 to 100 (per cent of the tone generator's level), 100 when unset.
int VolumeSetting() {
  const std::string text = EnvString("VANDRELMOOR_VOLUME");
  if (text.empty()) return 100;
  char* end = nullptr;
  const long volume = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || volume < 0 || volume > 100) {
    std::fprintf(stderr, "vandrelmoor: VANDRELMOOR_VOLUME \"%s\" is not 0 to 100; taking 100\n",
                 text.c_str());
    return 100;
  }
  return static_cast<int>(volume);
}

// The samples of a mono 16-bit WAV file at `sample_rate` as WriteWav leaves it (a
// 44-byte header); nothing for any other file.
std::vector<std::int16_t> ReadWavSamples(const std::string& path, int sample_rate) {
  constexpr std::size_t kHeaderBytes = 44;
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 ||
      std::memcmp(bytes.data() + 36, "data", 4) != 0) {
    return {};
  }
  auto u8 = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  auto u16 = [&u8](std::size_t at) { return u8(at) | (u8(at + 1) << 8); };
  const std::uint32_t rate = u16(24) | (u16(26) << 16);
  if (u16(22) != 1 || u16(34) != 16 || rate != static_cast<std::uint32_t>(sample_rate)) return {};
  std::vector<std::int16_t> samples((bytes.size() - kHeaderBytes) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(u16(kHeaderBytes + 2 * i));
  }
  return samples;
}

// The SDL library for the life of the host; every host owns one.
struct SdlLibrary {
  bool video = false;
  bool audio = false;
  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary() {
    if (audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (video || audio) SDL_Quit();
  }
};

// A copy of what was last shown, to show it again on exposure, to skip presenting an
// unchanged frame and to redraw only the bands of rows that changed.
struct ShownFrame {
  ScreenMode mode = ScreenMode::Unset;
  int width = 640;
  int height = 480;
  std::vector<std::uint8_t> pixels;  // empty: a black screen
  Palette palette{};
  bool valid = false;
  bool all_changed = true;
  struct Columns {
    int begin = std::numeric_limits<int>::max();
    int end = 0;  // begin >= end: nothing changed
  };
  std::vector<Columns> changed;  // by band, since the last drawing

  // Takes the frame over; false when it is the one already shown.
  bool Take(const FrameView& frame) {
    const auto size =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    const bool blank = frame.palette == nullptr || frame.pixels.size() < size;
    const bool same_shape = valid && frame.mode == mode && frame.width == width &&
                            frame.height == height && blank == pixels.empty();
    changed.resize(static_cast<std::size_t>((frame.height + kBandRows - 1) / kBandRows));
    if (!same_shape || (!blank && *frame.palette != palette)) {
      mode = frame.mode;
      width = frame.width;
      height = frame.height;
      if (blank) {
        pixels.clear();
      } else {
        pixels.assign(frame.pixels.begin(), frame.pixels.begin() + static_cast<long>(size));
        palette = *frame.palette;
      }
      valid = true;
      all_changed = true;
      return true;
    }
    if (blank) return false;
    bool any = false;
    const auto row_bytes = static_cast<std::size_t>(width);
    for (std::size_t band = 0; band < changed.size(); ++band) {
      const std::size_t first_row = band * kBandRows;
      const std::size_t end_row = std::min(first_row + kBandRows, static_cast<std::size_t>(height));
      for (std::size_t y = first_row; y < end_row; ++y) {
        const auto from = frame.pixels.begin() + static_cast<long>(y * row_bytes);
        const auto to = from + static_cast<long>(row_bytes);
        const auto kept = pixels.begin() + static_cast<long>(y * row_bytes);
        if (std::equal(from, to, kept)) continue;
        const auto first = std::mismatch(from, to, kept).first - from;
        const auto last =
            to - std::mismatch(std::make_reverse_iterator(to), std::make_reverse_iterator(from),
                               std::make_reverse_iterator(kept + static_cast<long>(row_bytes)))
                     .first.base();
        std::copy(from + first, to - last, kept + first);
        Columns& columns = changed[band];
        columns.begin = std::min(columns.begin, static_cast<int>(first));
        columns.end = std::max(columns.end, static_cast<int>(row_bytes) - static_cast<int>(last));
        any = true;
      }
    }
    return any;
  }

  void MarkDrawn() {
    all_changed = false;
    std::fill(changed.begin(), changed.end(), Columns{});
  }
};

struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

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
  SdlHost(std::unique_ptr<SdlLibrary> library, std::optional<HandoverRecord> record,
          const ProgramIdentity& program)
      : library_(std::move(library)),
        record_(std::move(record)),
        title_(program.window_title),
        icon_(program.icon) {
    start_us_ = record_ ? record_->run_start_monotonic_us : MonotonicUs();
    muted_ = record_ && record_->muted;
  }

  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  ~SdlHost() override {
    WriteSound();
    TearDown();
  }

  // Opens the window; "" on success, else the reason.
  std::string Open() {
    const bool software = EnvString("VANDRELMOOR_RENDERER") != "accelerated";
    software_ = software;
    if (software) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
      SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }

    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int width = 640 * DefaultScale();
    int height = 480 * DefaultScale();
    bool fullscreen = EnvSet("VANDRELMOOR_FULLSCREEN");
    if (record_ && record_->window && record_->window->width > 0 && record_->window->height > 0) {
      x = record_->window->x;
      y = record_->window->y;
      width = record_->window->width;
      height = record_->window->height;
      fullscreen = record_->window->fullscreen;
    }
    windowed_ = {x, y, width, height, 0, 0};
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title_.c_str(), x, y, width, height, flags);
    if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
    SetIcon();
    SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ = SDL_CreateRenderer(window_, -1,
                                   software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) {
      // Some displays (Wayland) have no plain window surface: take what SDL offers.
      SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
      software_ = false;
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ == nullptr) return std::string("cannot draw in the window: ") + SDL_GetError();

    waker_.emplace();
    // Black before the window is seen, so no stale picture flashes up.
    Render();
    SDL_RenderPresent(renderer_);
    // Events the game has no use for would only wake the waits.
    SDL_StopTextInput();
    // Key releases stay: they end a held key's repeat.
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_TEXTINPUT, SDL_TEXTEDITING}) {
      SDL_EventState(type, SDL_IGNORE);
    }
    SDL_ShowWindow(window_);
    Render();
    SDL_RenderPresent(renderer_);
    last_present_us_ = MonotonicUs();
    OpenAudio();
    return {};
  }

  std::int64_t Now() override { return MonotonicUs() - start_us_; }

  std::uint32_t ClockTicks() override { return TicksAt(LocalTimeOfDayUs()); }

  void Present(const FrameView& frame) override {
    Show(frame);
    LogFrame(frame.mode);
  }

  void FrameDrawn(const FrameView& frame) override {
    if (MonotonicUs() - last_present_us_ < kRefreshUs) return;
    Show(frame);
  }

  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override {
    if (closed_) return WaitOutcome::Closed;
    if (window_ == nullptr) return WaitWithoutWindow(until_us);
    bool delivered = false;
    for (;;) {
      // A stop signal interrupts the event wait; the console ends the program.
      if (PendingStopSignal() != 0) return WaitOutcome::Closed;
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) {
        if (Handle(event, sink, delivered)) return WaitOutcome::Closed;
        if (delivered && kind == WaitKind::KeyWait) return WaitOutcome::Key;
      }
      if (const std::optional<KeyPress> repeated = repeat_.Due(Now())) {
        sink.OnKeyPress(*repeated);
        delivered = true;
        if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
      }
      const std::int64_t left_us = until_us < 0 ? -1 : until_us - Now();
      if (until_us >= 0 && left_us <= 0) break;
      if (left_us >= 0 && left_us < 1'000) {
        // Below the event wait's millisecond: sleep the rest precisely, then look again.
        const timespec rest{0, static_cast<long>(left_us) * 1'000};
        nanosleep(&rest, nullptr);
        continue;
      }
      // A stop signal wakes this wait through the waker's event; -1 waits without limit.
      std::int64_t slice_us = left_us;
      // A held key's next repeat ends the event wait too.
      if (repeat_.NextUs() >= 0) {
        const std::int64_t repeat_us = std::max<std::int64_t>(repeat_.NextUs() - Now(), 1'000);
        slice_us = slice_us < 0 ? repeat_us : std::min(slice_us, repeat_us);
      }
      const int timeout_ms = slice_us < 0 ? -1
                                          : static_cast<int>(std::min<std::int64_t>(
                                                slice_us / 1'000, std::numeric_limits<int>::max()));
      const int got = SDL_WaitEventTimeout(&event, timeout_ms);
      if (got == 0) continue;
      if (Handle(event, sink, delivered)) return WaitOutcome::Closed;
      if (delivered && kind == WaitKind::KeyWait) return WaitOutcome::Key;
    }
    return delivered ? WaitOutcome::Key : WaitOutcome::Deadline;
  }

  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    if (!synth_ || duration_us <= 0) return;
    const std::int64_t end_us = start_us + duration_us;
    const bool starved = audio_device_ == 0 || SDL_GetQueuedAudioSize(audio_device_) == 0;
    if (start_us > sounded_until_us_ && starved) {
      // The previous sound has played out: start afresh rather than queue the pause.
      synth_->Restart(start_us);
    } else if (start_us > sounded_until_us_) {
      synth_->Render(0, start_us, chunk_);
    }
    synth_->Render(hz, end_us, chunk_);
    sounded_until_us_ = std::max(sounded_until_us_, end_us);
    if (chunk_.empty()) return;
    if (audio_device_ != 0 && !muted_) {
      const auto bytes = static_cast<std::int64_t>(chunk_.size() * sizeof(std::int16_t));
      const std::int64_t limit = kMaxQueuedUs * synth_->SampleRate() / 1'000'000 * 2;
      const std::int16_t* samples = chunk_.data();
      if (volume_ < 100) {
        scaled_.resize(chunk_.size());
        for (std::size_t i = 0; i < chunk_.size(); ++i) {
          scaled_[i] = static_cast<std::int16_t>(chunk_[i] * volume_ / 100);
        }
        samples = scaled_.data();
      }
      if (SDL_GetQueuedAudioSize(audio_device_) + bytes <= limit) {
        SDL_QueueAudio(audio_device_, samples, static_cast<Uint32>(bytes));
      }
    }
    if (!wav_path_.empty()) wav_samples_.insert(wav_samples_.end(), chunk_.begin(), chunk_.end());
    chunk_.clear();
  }

  std::string Exec(std::string_view program, const Handover& handover) override {
    // A signal arriving from here on is kept for the next program.
    const StopSignalsHeld held;
    const ProgramFile file = programs_dir_.empty()
                                 ? FindStageProgram(program)
                                 : ProgramFile{programs_dir_ + "/" + std::string(program), {}};
    if (file.path.empty()) return file.error;
    if (std::string reason = CheckExecutable(file.path); !reason.empty()) return reason;
    HandoverRecord record;
    record.queued_keys = handover.queued_keys;
    record.run_start_monotonic_us = start_us_;
    record.timeline_us = Now();
    record.window = Placement();
    record.muted = muted_;
    WriteSound();
    TearDown();
    return ExecWithHandover(file.path, record);
  }

  void Ending(const FrameView& frame) override {
    if (shots_dir_.empty()) return;
    std::string error;
    if (!WritePng(shots_dir_ + "/final.png", frame, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
    }
  }

  int StopRequested() override { return PendingStopSignal(); }

  void SetProgramsFolder(std::string folder) override { programs_dir_ = std::move(folder); }

  std::vector<KeyPress> InheritedKeys() override {
    return record_ ? record_->queued_keys : std::vector<KeyPress>{};
  }

  // SdlReadback
  std::vector<std::uint32_t> ReadWindow(int& width, int& height) override {
    width = 0;
    height = 0;
    if (renderer_ == nullptr) return {};
    Render();  // nothing when the window holds the last drawing
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * 4) != 0) {
      pixels.clear();
    }
    SDL_RenderPresent(renderer_);
    return pixels;
  }
  SDL_Window* Window() override { return window_; }
  int AudioRate() override { return audio_device_ != 0 ? synth_->SampleRate() : 0; }

 private:
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int border_top = 0;
    int border_left = 0;
  };

  void Show(const FrameView& frame) {
    last_present_us_ = MonotonicUs();
    if (renderer_ == nullptr || !shown_.Take(frame)) return;
    Render();
    SDL_RenderPresent(renderer_);
  }

  // VANDRELMOOR_FRAME_LOG: one line "<CLOCK_MONOTONIC microseconds> <mode>" each time the
  // console shows its frame as it starts to wait, so a benchmark can see when a screen
  // was complete in the window (start-up, hand-over).
  void LogFrame(ScreenMode mode) {
    if (frame_log_.empty()) return;
    if (std::FILE* file = std::fopen(frame_log_.c_str(), "a")) {
      const char* name = mode == ScreenMode::ArenaMode     ? "arena"
                         : mode == ScreenMode::PictureMode ? "picture"
                                                           : "unset";
      std::fprintf(file, "%lld %s\n", static_cast<long long>(MonotonicUs()), name);
      std::fclose(file);
    }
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

  static int DefaultScale() {
    const std::string wanted = EnvString("VANDRELMOOR_SCALE");
    if (!wanted.empty()) return std::clamp(std::atoi(wanted.c_str()), 1, 8);
    // The largest multiple up to two that fits the desktop.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kDefaultScale;
    int scale = kDefaultScale;
    while (scale > 1 && (640 * scale > usable.w || 480 * scale > usable.h)) --scale;
    return scale;
  }

  bool Fullscreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }

  std::optional<HandoverRecord::Window> Placement() {
    if (window_ == nullptr) return std::nullopt;
    HandoverRecord::Window placement;
    placement.fullscreen = Fullscreen();
    if (!placement.fullscreen) SaveWindowed();
    // A window manager puts a new window's frame, not its inside, where it is asked to.
    placement.x = windowed_.x - windowed_.border_left;
    placement.y = windowed_.y - windowed_.border_top;
    placement.width = windowed_.width;
    placement.height = windowed_.height;
    return placement;
  }

  void SaveWindowed() {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
    windowed_.border_top = 0;
    windowed_.border_left = 0;
    if (SDL_GetWindowBordersSize(window_, &windowed_.border_top, &windowed_.border_left, nullptr,
                                 nullptr) != 0) {
      windowed_.border_top = 0;
      windowed_.border_left = 0;
    }
  }

  void ToggleFullscreen() {
    if (Fullscreen()) {
      SDL_SetWindowFullscreen(window_, 0);
      SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    } else {
      SaveWindowed();
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    Redraw();
  }

  // Draws everything again: the window was exposed, resized or switched to fullscreen.
  void Redraw() {
    if (renderer_ == nullptr) return;
    reusable_ = false;
    Render();
    SDL_RenderPresent(renderer_);
  }

  // Returns true when the window was closed.
  bool Handle(const SDL_Event& event, KeySink& sink, bool& delivered) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        return true;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closed_ = true;
          return true;
        }
        // Keys released elsewhere send no release here.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) repeat_.ReleaseAll();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          Redraw();
        }
        return false;
      case SDL_RENDER_TARGETS_RESET:
        sharp_stale_ = true;
        Redraw();
        return false;
      case SDL_RENDER_DEVICE_RESET:
        // The textures went with the device; they are made again on the next drawing.
        frame_texture_.reset();
        sharp_texture_.reset();
        Redraw();
        return false;
      case SDL_KEYDOWN: {
        // The system's own key repeat is not the PC's: repeat_ repeats at the PC's pace.
        if (event.key.repeat != 0) return false;
        const SDL_Keycode sym = event.key.keysym.sym;
        const auto mod = static_cast<std::uint16_t>(event.key.keysym.mod);
        // Another key going down ends a held key's repeat, as on the PC.
        repeat_.ReleaseAll();
        switch (HostKeyFor(sym, mod)) {
          case HostKey::ToggleFullscreen:
            ToggleFullscreen();
            return false;
          case HostKey::Screenshot:
            SaveShown();
            return false;
          case HostKey::ToggleMute:
            ToggleMute();
            return false;
          case HostKey::None:
            break;
        }
        const std::optional<std::string> name = SdlKeyName(sym, mod);
        const std::optional<KeyPress> press = name ? KeyFromName(*name) : std::nullopt;
        if (!press) {
          // A key the game's keyboard gives no character for (Caps Lock, Ctrl with a
          // letter ...) still wakes a wait, as any key press does on the PC.
          sink.OnKeyPress(KeyPress{0, 0, false, SDL_GetKeyName(sym)});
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
        return false;
      default:
        return false;
    }
  }

  // Draws the shown frame into the renderer's back buffer (not yet presented): only the
  // bands that changed when the window still holds the rest.
  void Render() {
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const bool whole = !reusable_ || shown_.all_changed || out_w != drawn_w_ || out_h != drawn_h_;
    drawn_w_ = out_w;
    drawn_h_ = out_h;
    // Only the software renderer draws straight into the window, which keeps what it got.
    reusable_ = software_;
    if (whole) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    if (!shown_.valid || shown_.pixels.empty() || out_w <= 0 || out_h <= 0 || !Upload(whole)) {
      shown_.MarkDrawn();
      return;
    }
    const int w = shown_.width;
    const int h = shown_.height;

    // Both modes fill a 4:3 screen (320 x 200 stretched to 320 x 240), letterboxed: whole
    // pixels straight into the window, or (sharp scaling) whole pixels up to the next
    // integer multiple in a texture that is then smoothed down to the window.
    const ScreenFit fit = FitScreen(out_w, out_h, w, h, integer_scale_);
    const SDL_Rect dest{fit.x, fit.y, fit.width, fit.height};
    SDL_Rect whole_pixels = dest;
    const bool exact = fit.sharp_width == 0;
    bool sharp = false;
    if (!exact) {
      sharp = SharpTarget(fit.sharp_width, fit.sharp_height);
      whole_pixels = {0, 0, fit.sharp_width, fit.sharp_height};
    }
    if (!exact && !sharp) {
      SDL_RenderCopy(renderer_, frame_texture_.get(), nullptr, &dest);
      shown_.MarkDrawn();
      return;
    }
    if (sharp) SDL_SetRenderTarget(renderer_, sharp_texture_.get());
    if (whole || sharp_stale_) {
      SDL_RenderCopy(renderer_, frame_texture_.get(), nullptr, &whole_pixels);
    } else {
      const int sx = whole_pixels.w / w;
      const int sy = whole_pixels.h / h;
      ForChangedBands([&](int x, int y, int columns, int rows) {
        const SDL_Rect from{x, y, columns, rows};
        const SDL_Rect to{whole_pixels.x + x * sx, whole_pixels.y + y * sy, columns * sx,
                          rows * sy};
        SDL_RenderCopy(renderer_, frame_texture_.get(), &from, &to);
      });
    }
    sharp_stale_ = false;
    if (sharp) {
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_texture_.get(), nullptr, &dest);
    }
    shown_.MarkDrawn();
  }

  template <typename Visit>
  void ForChangedBands(Visit visit) const {
    for (std::size_t band = 0; band < shown_.changed.size(); ++band) {
      const ShownFrame::Columns& columns = shown_.changed[band];
      if (columns.begin >= columns.end) continue;
      const int y = static_cast<int>(band) * kBandRows;
      visit(columns.begin, y, columns.end - columns.begin, std::min(kBandRows, shown_.height - y));
    }
  }

  // Converts the shown frame's indices to colours in the frame texture: everything, or
  // the bands that changed.
  bool Upload(bool whole) {
    const int w = shown_.width;
    const int h = shown_.height;
    if (!frame_texture_ || texture_w_ != w || texture_h_ != h) {
      frame_texture_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, w, h));
      if (!frame_texture_) return false;
      SDL_SetTextureScaleMode(frame_texture_.get(), SDL_ScaleModeNearest);
      texture_w_ = w;
      texture_h_ = h;
      whole = true;
    }
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Rgb6& c = shown_.palette[i];
      colours[i] = 0xFF000000U | (std::uint32_t{Expand6To8(c.r)} << 16) |
                   (std::uint32_t{Expand6To8(c.g)} << 8) | Expand6To8(c.b);
    }
    bool ok = true;
    auto convert = [&](int x0, int y0, int columns, int rows) {
      const SDL_Rect area{x0, y0, columns, rows};
      void* data = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(frame_texture_.get(), &area, &data, &pitch) != 0) {
        ok = false;
        return;
      }
      for (int y = 0; y < rows; ++y) {
        const std::uint8_t* source =
            shown_.pixels.data() + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(w) +
            static_cast<std::size_t>(x0);
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data) +
                                                     static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < columns; ++x) row[x] = colours[source[x]];
      }
      SDL_UnlockTexture(frame_texture_.get());
    };
    if (whole) {
      convert(0, 0, w, h);
    } else {
      ForChangedBands(convert);
    }
    return ok;
  }

  bool SharpTarget(int width, int height) {
    if (sharp_texture_ && sharp_w_ == width && sharp_h_ == height) return true;
    sharp_texture_.reset();
    if (!SDL_RenderTargetSupported(renderer_)) return false;
    sharp_texture_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, width, height));
    if (!sharp_texture_) return false;
    SDL_SetTextureScaleMode(sharp_texture_.get(), SDL_ScaleModeLinear);
    sharp_stale_ = true;
    sharp_w_ = width;
    sharp_h_ = height;
    return true;
  }

  void OpenAudio() {
    wav_path_ = EnvString("VANDRELMOOR_WAV");
    if (!EnvSet("VANDRELMOOR_MUTE") && SoundOutputMayExist() &&
        SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      library_->audio = true;
      const char* driver = SDL_GetCurrentAudioDriver();
      // The dummy driver plays nothing; the console keeps the timing without it.
      if (driver != nullptr && std::strcmp(driver, "dummy") != 0) {
        SDL_AudioSpec want{};
        want.freq = kAudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kAudioBufferSamples;
        SDL_AudioSpec have{};
        audio_device_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (audio_device_ != 0) {
          synth_.emplace(have.freq);
          SDL_PauseAudioDevice(audio_device_, 0);
        }
      }
      if (audio_device_ == 0) {
        // Without a device the audio subsystem would only keep a thread that looks for
        // sound cards ten times a second, and make the hand-over wait for it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        library_->audio = false;
      }
    }
    if (!synth_ && !wav_path_.empty()) synth_.emplace(kAudioRate);
    // A program handed over to goes on with the file its predecessors sounded into.
    if (synth_ && !wav_path_.empty() && record_) {
      wav_samples_ = ReadWavSamples(wav_path_, synth_->SampleRate());
    }
  }

  void WriteSound() {
    if (wav_path_.empty() || !synth_) return;
    if (std::string error = WriteWav(wav_path_, wav_samples_, synth_->SampleRate());
        !error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
    }
    wav_path_.clear();
  }

  void SetIcon() {
    if (icon_.size <= 0 || icon_.rgba.size() < static_cast<std::size_t>(icon_.size) *
                                                   static_cast<std::size_t>(icon_.size) * 4) {
      return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon_.rgba.data(), icon_.size, icon_.size, 32, icon_.size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  // Ctrl+F5: what the window shows, at the mode's own pixels, into the pictures folder.
  void SaveShown() {
    const bool blank = !shown_.valid || shown_.pixels.empty();
    const FrameView frame{blank ? ScreenMode::Unset : shown_.mode, shown_.width, shown_.height,
                          shown_.pixels, &shown_.palette};
    std::string error;
    for (const std::string& path : SaveScreenshot(frame, PicturesFolder(), error)) {
      std::fprintf(stderr, "vandrelmoor: screenshot %s\n", path.c_str());
    }
    if (!error.empty()) std::fprintf(stderr, "vandrelmoor: screenshot failed: %s\n", error.c_str());
  }

  // Ctrl+F8. The timeline goes on as before: only what reaches the device is silenced.
  void ToggleMute() {
    muted_ = !muted_;
    if (muted_ && audio_device_ != 0) SDL_ClearQueuedAudio(audio_device_);
  }

  void TearDown() {
    waker_.reset();
    if (audio_device_ != 0) SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
    sharp_texture_.reset();
    frame_texture_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    library_.reset();
  }

  std::unique_ptr<SdlLibrary> library_;
  std::optional<StopSignalWaker> waker_;
  std::optional<HandoverRecord> record_;
  std::string title_;
  IconImage icon_;
  std::string shots_dir_ = EnvString("VANDRELMOOR_SHOTS");
  std::string programs_dir_;
  bool integer_scale_ = EnvSet("VANDRELMOOR_INTEGER_SCALE");
  int volume_ = VolumeSetting();
  bool muted_ = false;
  std::vector<std::int16_t> scaled_;  // the samples at volume_
  KeyRepeat repeat_;
  std::int64_t start_us_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  TexturePtr frame_texture_;
  int texture_w_ = 0;
  int texture_h_ = 0;
  TexturePtr sharp_texture_;
  int sharp_w_ = 0;
  int sharp_h_ = 0;
  bool sharp_stale_ = true;  // the sharp texture holds no picture yet
  bool software_ = true;
  bool reusable_ = false;  // the window still holds the last drawing
  int drawn_w_ = 0;
  int drawn_h_ = 0;
  Geometry windowed_;
  ShownFrame shown_;
  std::int64_t last_present_us_ = 0;
  std::string frame_log_ = EnvString("VANDRELMOOR_FRAME_LOG");
  bool closed_ = false;
  SDL_AudioDeviceID audio_device_ = 0;
  std::optional<ToneSynth> synth_;
  std::int64_t sounded_until_us_ = 0;
  std::vector<std::int16_t> chunk_;
  std::string wav_path_;
  std::vector<std::int16_t> wav_samples_;
};

}  // namespace

std::unique_ptr<Host> CreateSdlHost(const ProgramIdentity& program, std::string& error) {
  auto library = std::make_unique<SdlLibrary>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  library->video = true;
  // With no display to reach, SDL falls back to its invisible offscreen driver: the game
  // would run where nobody sees it and wait for keys nobody can press.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string wanted = EnvString("SDL_VIDEODRIVER");
  if (driver != nullptr && wanted.empty() &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error = "no display: set DISPLAY (X11) or WAYLAND_DISPLAY, or use VANDRELMOOR_HEADLESS=1";
    return nullptr;
  }
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) IgnoreMessagesToGoneWindows();
  auto host = std::make_unique<SdlHost>(std::move(library), HandoverFromEnvironment(), program);
  if (std::string reason = host->Open(); !reason.empty()) {
    error = reason;
    return nullptr;
  }
  return host;
}

}  // namespace vandrelmoor
