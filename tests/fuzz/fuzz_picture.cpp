// Arbitrary bytes as a picture file: the viewer neither crashes nor writes outside the
// screen (the sanitizers watch), always returns, and leaves the directory as it was; and
// it makes the same calls to the host, showing the same frames, as its former decoder,
// which unwound every string through the table pixel by pixel.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "picture/picture.h"
#include "tests/viewer/looking_host.h"
#include "tests/viewer/table_viewer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// One directory for the whole run, removed when the fuzzer exits.
struct Scratch {
  std::filesystem::path dir;
  std::string file;
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vm-fuzz-picture-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    dir = pattern;
    file = (dir / "fuzz.gif").string();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

int EntriesIn(const std::filesystem::path& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vandrelmoor::picture_test::LookingHost;
  using vandrelmoor::picture_test::SameFrame;
  static const Scratch scratch;
  std::FILE* out = std::fopen(scratch.file.c_str(), "wb");
  Check(out != nullptr);
  Check(std::fwrite(data, 1, size, out) == size);
  std::fclose(out);

  LookingHost host;
  vandrelmoor::Console console(host, nullptr);
  vandrelmoor::ShowPicture(console, scratch.file, 0.0F);
  Check(console.Mode() == vandrelmoor::ScreenMode::Unset ||
        console.Mode() == vandrelmoor::ScreenMode::PictureMode);
  Check(EntriesIn(scratch.dir) == 1);

  LookingHost table_host;
  vandrelmoor::Console table(table_host, nullptr);
  vandrelmoor::picture_test::ShowPictureByTable(table, scratch.file, 0.0F);
  Check(host.Looks() == table_host.Looks());
  Check(SameFrame(console.Frame(), table.Frame()));
  return 0;
}
