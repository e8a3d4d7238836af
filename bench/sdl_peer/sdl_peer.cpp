// SPDX-License-Identifier: GPL-2.0-or-later
// The peer of the idle, memory and start-up figures: a simple SDL2 game at rest. It opens
// a window of the game's default size (640 x 480 at 2x), draws one 640 x 480 frame into a
// streaming texture and presents it through SDL's software renderer, as the stage
// programs do by default, then sleeps in SDL_WaitEvent until it is closed. With --audio
// it also holds an audio device open as the game's (48 kHz, 16-bit mono, 1024-sample
// buffers, fed by SDL's queue), playing the silence of an empty queue as a simple game
// leaves its device between sounds. With VANDRELMOOR_FRAME_LOG set it notes when its
// frame is on the screen, in the SDL host's format, so its start-up compares with a stage
// program's.
//
//   bench_sdl_peer [--audio]
#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kScale = 2;

void LogFrame() {
  const char* path = std::getenv("VANDRELMOOR_FRAME_LOG");
  if (path == nullptr || *path == '\0') return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%lld frame\n",
                 static_cast<long long>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1'000);
    std::fclose(file);
  }
}

// A frame a game might show: bands of colour with a lighter box in the middle.
void DrawFrame(SDL_Texture* texture) {
  void* data = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &data, &pitch) != 0) return;
  for (int y = 0; y < kFrameHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data) + y * pitch);
    for (int x = 0; x < kFrameWidth; ++x) {
      const bool box = x > 160 && x < 480 && y > 120 && y < 360;
      const std::uint32_t band = static_cast<std::uint32_t>(x / 40) * 0x0F0F0FU;
      row[x] = 0xFF000000U | (box ? 0xC0C0C0U : band & 0xFFFFFFU);
    }
  }
  SDL_UnlockTexture(texture);
}

}  // namespace

int main(int argc, char** argv) {
  const bool audio = argc > 1 && std::strcmp(argv[1], "--audio") == 0;
  // The stage programs' default: SDL's software renderer on the window's own surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0)) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Window* window =
      SDL_CreateWindow("SDL2 peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kFrameWidth * kScale, kFrameHeight * kScale, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STREAMING,
                                                                 kFrameWidth, kFrameHeight)
                                             : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "cannot draw in a window: %s\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  SDL_AudioDeviceID device = 0;
  if (audio) {
    SDL_AudioSpec want{};
    want.freq = 48'000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1'024;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
      std::fprintf(stderr, "no audio device: %s\n", SDL_GetError());
      SDL_Quit();
      return 2;
    }
    SDL_PauseAudioDevice(device, 0);
  }
  DrawFrame(texture);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  LogFrame();
  for (;;) {
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) break;
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
  }
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
