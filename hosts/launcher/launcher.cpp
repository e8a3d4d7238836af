// SPDX-License-Identifier: GPL-2.0-or-later
// The `vandrelmoor` command. The stage programs read their pictures from the current
// directory and find each other beside the running program, so starting the game is: go
// to the pictures' folder and replace this process by VANDREL. Nothing passes through a
// shell; the program's path is handed to execv as it is.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/printable.h"
#include "hosts/posix/options.h"

namespace {

namespace fs = std::filesystem;

// The host variables that name files or folders: relative ones are meant from where the
// command was started, not from the pictures' folder.
constexpr const char* kPathVariables[] = {
    "VANDRELMOOR_INPUT",  "VANDRELMOOR_TRACE",  "VANDRELMOOR_SHOTS",  "VANDRELMOOR_WAV",
    "VANDRELMOOR_FRAMES", "VANDRELMOOR_RECORD", "VANDRELMOOR_REPLAY", "VANDRELMOOR_CLIP"};

struct Layout {
  fs::path first_program;
  fs::path pictures;
};

bool IsProgram(const fs::path& path) {
  std::error_code failed;
  return ::access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path, failed);
}

bool IsFolder(const fs::path& path) {
  std::error_code failed;
  return fs::is_directory(path, failed);
}

// The installed tree (bin/, libexec/vandrelmoor/, share/vandrelmoor/), else the build's
// game folder, where this command lies beside the stage programs and the pictures.
bool FindLayout(Layout& layout, std::string& error) {
  std::error_code failed;
  const fs::path self = fs::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "cannot find where the game is installed: " + failed.message();
    return false;
  }
  const fs::path bin = self.parent_path();
  const Layout installed{bin / VANDRELMOOR_PROGRAMS_FROM_BIN / "VANDREL",
                         bin / VANDRELMOOR_PICTURES_FROM_BIN};
  const Layout game_folder{bin / "VANDREL", bin};
  for (const Layout& candidate : {installed, game_folder}) {
    if (IsProgram(candidate.first_program) && IsFolder(candidate.pictures)) {
      layout = {candidate.first_program.lexically_normal(), candidate.pictures.lexically_normal()};
      return true;
    }
  }
  // Say what is missing of the installed tree: the first stage program, or the folder of
  // the pictures it is started in.
  if (!IsProgram(installed.first_program)) {
    error = "the stage program VANDREL is not installed at " +
            installed.first_program.lexically_normal().string();
  } else {
    error = "the game's pictures are not installed: there is no folder " +
            installed.pictures.lexically_normal().string();
  }
  return false;
}

bool AnchorPathVariables(const fs::path& here, std::string& error) {
  for (const char* name : kPathVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || *value == '/') continue;
    const std::string anchored = (here / value).string();
    if (::setenv(name, anchored.c_str(), 1) != 0) {
      error = std::string("cannot set ") + name + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The stage programs take the same options: put into their variables here (relative
  // paths anchored below like the variables'), and passed on to VANDREL, which names them
  // in its lines about their values.
  const vandrelmoor::Options options =
      vandrelmoor::ParseOptions({argv + 1, static_cast<std::size_t>(argc - 1)});
  switch (options.action) {
    case vandrelmoor::Options::Action::Help:
      std::fputs(vandrelmoor::Usage("vandrelmoor").c_str(), stdout);
      return 0;
    case vandrelmoor::Options::Action::Version:
      std::printf("%s\n", vandrelmoor::VersionLine().c_str());
      return 0;
    case vandrelmoor::Options::Action::Refuse:
      std::fprintf(stderr, "vandrelmoor: %s\n%s", vandrelmoor::Printable(options.refusal).c_str(),
                   vandrelmoor::Usage("vandrelmoor").c_str());
      return 2;
    case vandrelmoor::Options::Action::Run:
      break;
  }
  if (const std::string error = vandrelmoor::ApplyOptions(options); !error.empty()) {
    std::fprintf(stderr, "vandrelmoor: %s\n", error.c_str());
    return 1;
  }
  Layout layout;
  std::string error;
  std::error_code failed;
  const fs::path here = fs::current_path(failed);
  if (!failed && !AnchorPathVariables(here, error)) {
    std::fprintf(stderr, "vandrelmoor: %s\n", error.c_str());
    return 1;
  }
  if (!FindLayout(layout, error)) {
    std::fprintf(stderr, "vandrelmoor: %s\n", error.c_str());
    return 1;
  }
  if (::chdir(layout.pictures.c_str()) != 0) {
    std::fprintf(stderr, "vandrelmoor: cannot enter %s: %s\n", layout.pictures.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::string program = layout.first_program.string();
  std::vector<std::string> arguments;
  for (const std::string& option : options.arguments) {
    // A value as its variable holds it now: a path anchored above.
    const std::size_t equals = option.find('=');
    const char* value = nullptr;
    if (equals != std::string::npos) {
      for (const auto& [variable, label] : options.labels) {
        if (label == option.substr(0, equals)) value = std::getenv(variable.c_str());
      }
    }
    arguments.push_back(value != nullptr ? option.substr(0, equals + 1) + value : option);
  }
  std::vector<char*> program_argv{program.data()};
  for (std::string& argument : arguments) program_argv.push_back(argument.data());
  program_argv.push_back(nullptr);
  ::execv(program.c_str(), program_argv.data());
  std::fprintf(stderr, "vandrelmoor: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}
