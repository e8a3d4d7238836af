// SPDX-License-Identifier: GPL-2.0-or-later
// The whole-game tests' player for the browser: reads the page's trace line by line on
// standard input and writes the key-script lines it answers with on standard output, so
// the browser test plays by the same strategy as the headless whole-game tests.
//
//   web_player [--press PROGRAM FILE KEY]... [--carry PROGRAM KEY]
//
// --press: the key for the wait after picture FILE in PROGRAM (as PressAfterPicture);
// --carry: the key for the wait after win2.gif, left queued for the next program.
// Each answer, empty or not, ends with a line ".".
#include <iostream>
#include <string>
#include <string_view>

#include "tests/game/player.h"
#include "tests/game/trace_log.h"

int main(int argc, char** argv) {
  using vandrelmoor::game_test::Player;
  Player player;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--press" && i + 3 < argc) {
      player.PressAfterPicture(argv[i + 1], argv[i + 2], {argv[i + 3]});
      i += 3;
    } else if (option == "--carry" && i + 2 < argc) {
      player.CarryKeyIntoNextProgram(argv[i + 1], argv[i + 2]);
      i += 2;
    } else {
      std::cerr << "usage: web_player [--press PROGRAM FILE KEY]... [--carry PROGRAM KEY]\n";
      return 2;
    }
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto event = vandrelmoor::game_test::ParseTraceLine(line);
    if (!event) {
      std::cerr << "web_player: not a trace line: " << line << "\n";
      return 2;
    }
    std::cout << player.OnEvent(*event).script_lines << "." << std::endl;
  }
  return 0;
}
