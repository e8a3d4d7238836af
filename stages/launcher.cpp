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
  error = "the stage program VANDREL is not installed at " +
          installed.first_program.lexically_normal().string();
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

int Usage(std::FILE* out, int status) {
  std::fputs(
      "usage: vandrelmoor\n"
      "       vandrelmoor --replay FILE [--clip OUT.gif [--from S] [--to S] [--shape pixels|4:3]]\n"
      "Starts the game in a window; with --replay it plays the session recording FILE there,\n"
      "and with --clip it makes an animated GIF of it instead, without a window, of the\n"
      "game's time from S to S seconds. See vandrelmoor(6) for the keys and the\n"
      "VANDRELMOOR_* environment variables.\n",
      out);
  return status;
}

// The options turned into the host variables they stand for; false with the reason for
// options that do not go together.
bool TakeOptions(int argc, char** argv, std::string& error) {
  struct Option {
    std::string_view name;
    const char* variable;
    const char* value = nullptr;
  };
  Option options[] = {{"--replay", "VANDRELMOOR_REPLAY"},
                      {"--clip", "VANDRELMOOR_CLIP"},
                      {"--from", "VANDRELMOOR_CLIP_FROM"},
                      {"--to", "VANDRELMOOR_CLIP_TO"},
                      {"--shape", "VANDRELMOOR_CLIP_SHAPE"}};
  for (int i = 1; i < argc; i += 2) {
    Option* option = nullptr;
    for (Option& known : options) {
      if (known.name == argv[i]) option = &known;
    }
    if (option == nullptr) {
      error = std::string("unknown option ") + argv[i];
      return false;
    }
    if (i + 1 >= argc || *argv[i + 1] == '\0') {
      error = std::string(argv[i]) + " needs a value";
      return false;
    }
    option->value = argv[i + 1];
  }
  const auto given = [&options](std::size_t i) { return options[i].value != nullptr; };
  if (given(1) && !given(0)) {
    error = "--clip makes a clip of a recording: --replay FILE names it";
    return false;
  }
  if ((given(2) || given(3) || given(4)) && !given(1)) {
    error = "--from, --to and --shape are a clip's: --clip OUT.gif names it";
    return false;
  }
  for (const Option& option : options) {
    if (option.value != nullptr && ::setenv(option.variable, option.value, 1) != 0) {
      error = std::string("cannot set ") + option.variable + ": " + std::strerror(errno);
      return false;
    }
  }
  // A clip is made on virtual time, at once, without a window.
  if (given(1) && ::setenv("VANDRELMOOR_HEADLESS", "1", 1) != 0) {
    error = std::string("cannot set VANDRELMOOR_HEADLESS: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) return Usage(stdout, 0);
    if (argc == 2 && option == "--version") {
      std::printf("vandrelmoor %s\n", VANDRELMOOR_VERSION);
      return 0;
    }
  }
  Layout layout;
  std::string error;
  if (!TakeOptions(argc, argv, error)) {
    std::fprintf(stderr, "vandrelmoor: %s\n", error.c_str());
    return Usage(stderr, 2);
  }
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
  char* program_argv[] = {program.data(), nullptr};
  ::execv(program.c_str(), program_argv);
  std::fprintf(stderr, "vandrelmoor: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}
