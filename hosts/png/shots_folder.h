// SPDX-License-Identifier: GPL-2.0-or-later
// A folder of screenshots, opened once. Every shot lands in the folder that was opened,
// whatever later becomes of its path (a folder swapped for a link mid-run), and is written
// whole under a temporary name and then renamed into place: a link planted at the name is
// replaced, never written through, and two programs writing one name never tear the file.
#pragma once

#include <cstdint>
#include <string>

#include "console/host.h"

namespace vandrelmoor {

class ShotsFolder {
 public:
  // No folder: every Write fails.
  ShotsFolder() = default;
  // Opens the folder `path`, which exists; `OpenError()` tells why when that failed.
  explicit ShotsFolder(std::string path);
  ~ShotsFolder();
  ShotsFolder(ShotsFolder&& other) noexcept;
  ShotsFolder& operator=(ShotsFolder&& other) noexcept;
  ShotsFolder(const ShotsFolder&) = delete;
  ShotsFolder& operator=(const ShotsFolder&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& OpenError() const { return open_error_; }
  const std::string& Path() const { return path_; }

  // Writes `frame` as PNG to `file_name` in the folder. Returns false with a one-line
  // reason in `error` when it could not be written (nothing is then left behind).
  bool Write(const std::string& file_name, const FrameView& frame, std::string& error);
  // The program's last screen as `final.png`, when a folder was asked for. Returns false
  // with a one-line reason in `error` when it was and the shot could not be written.
  bool WriteFinal(const FrameView& frame, std::string& error);

  // Whether a file can be made in the folder: one is created and removed again. "" when it
  // can, else the reason. (access() says yes to /proc and /sys for root.)
  std::string Probe();

 private:
  std::string TemporaryName();
  void Close();

  int fd_ = -1;
  std::string path_;
  std::string open_error_;
  std::uint64_t temporaries_ = 0;  // temporary names given so far
};

}  // namespace vandrelmoor
