// SPDX-License-Identifier: GPL-2.0-or-later
// make_recording OUT.gif FRAME.png...: the frames (30 a second, as VANDRELMOOR_FRAMES
// writes them) as an animated GIF that loops.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/make_recording/recording.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_recording OUT.gif FRAME.png...\n");
    return 2;
  }
  const auto source = [argv](std::size_t index, vandrelmoor::RgbFrame& frame, std::string& error) {
    return vandrelmoor::ReadRgbPng(argv[index + 2], frame, error);
  };
  const std::string error =
      vandrelmoor::WriteRecording(argv[1], static_cast<std::size_t>(argc - 2), source);
  if (!error.empty()) {
    std::fprintf(stderr, "make_recording: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
