// The smallest SDL2 program that keeps a window open: a window of the game's default size
// (640 x 480 at 2x) with nothing drawn into it, then nothing but SDL_WaitEventTimeout until
// it is closed. (Drawing through SDL's window surface would bring in an OpenGL renderer
// unless told not to, which is no longer minimal.) With VANDRELMOOR_FRAME_LOG set it notes
// when its window is on the screen, in the SDL host's format, so its start-up compares
// with a stage program's.
#include <SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;
constexpr int kWaitMs = 1000;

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

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Window* window = SDL_CreateWindow("SDL2 peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth, kHeight, 0);
  if (window == nullptr) {
    std::fprintf(stderr, "cannot open a window: %s\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  // SDL_CreateWindow returns once the server has mapped the window.
  LogFrame();
  for (;;) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kWaitMs) == 0) continue;
    if (event.type == SDL_QUIT) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
