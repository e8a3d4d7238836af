// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as a picture file: the viewer neither crashes nor writes outside the
// screen (the sanitizers watch) and always returns; and it makes the same calls to the
// host, showing the same frames, as its former decoder, which unwound every string
// through the table pixel by pixel. The file is served from memory by the host, as the
// viewer reads files only through it: nothing is written or looked up per input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console/console.h"
#include "picture/picture.h"
#include "tests/viewer/looking_host.h"
#include "tests/viewer/table_viewer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vandrelmoor::picture_test::LookingHost;
  using vandrelmoor::picture_test::SameFrame;
  const std::span<const std::uint8_t> file(data, size);

  LookingHost host;
  host.Serve("fuzz.gif", file);
  vandrelmoor::Console console(host, nullptr);
  vandrelmoor::ShowPicture(console, "fuzz.gif", 0.0F);
  Check(console.Mode() == vandrelmoor::ScreenMode::Unset ||
        console.Mode() == vandrelmoor::ScreenMode::PictureMode);

  LookingHost table_host;
  table_host.Serve("fuzz.gif", file);
  vandrelmoor::Console table(table_host, nullptr);
  vandrelmoor::picture_test::ShowPictureByTable(table, "fuzz.gif", 0.0F);
  Check(host.Looks() == table_host.Looks());
  Check(SameFrame(console.Frame(), table.Frame()));
  return 0;
}
