// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/png/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/palette.h"

namespace vandrelmoor {
namespace {

// The DAC's 6-bit component to 8 bits by repeating its top bits: 63 becomes 255.

struct PngErrors {
  std::jmp_buf jump;
  char message[200] = {};
};

// WriteRows registers this together with its PngErrors. libpng does not expect an error handler to
// return, so the reason is stored first and control then jumps back to the setjmp in WriteRows.
void OnPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  // libpng says "Write Error" where the system said why (a full disk): its reason counts.
  const int system_error = errno;
  // Copied, since the reason is read after the png struct has been destroyed; text longer than 199
  // bytes is cut.
  std::snprintf(errors->message, sizeof errors->message, "%s",
                system_error != 0 ? std::strerror(system_error) : message);
  std::longjmp(errors->jump, 1);
}

// Does nothing on purpose: without a handler libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Only plain data lives across the setjmp below, so the jump skips no destructor.
bool WriteRows(std::FILE* file, int width, int height, const std::uint8_t* rgb, PngErrors& errors) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in the calls below comes back here with 1. The jump must be set before the first of
  // them, and png and info must not change after it, or their values would be indeterminate when
  // they are destroyed.
  if (setjmp(errors.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Rows are packed without padding: at width 640, row 2 starts at byte 2 * 640 * 3 = 3840.
    png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> FrameRgb(const FrameView& frame, int& width, int& height) {
  // Before any mode the display shows the frame the program found, and whatever has been
  // printed into it ("File Not Found" for a missing title picture), as the window does; a
  // frame with nothing behind it is black.
  const bool filled = frame.palette != nullptr && frame.width > 0 && frame.height > 0 &&
                      frame.pixels.size() >= static_cast<std::size_t>(frame.width) *
                                                 static_cast<std::size_t>(frame.height);
  // With a mode set, a palette is enough here, so a frame short of pixels is still taken as shown
  // and fails the size check below. With no mode set, the same shortage gives the black 640 x 480
  // picture instead.
  const bool shown = frame.mode != ScreenMode::Unset ? frame.palette != nullptr : filled;
  width = shown ? frame.width : 640;
  height = shown ? frame.height : 480;
  const std::size_t count =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  // The size test also keeps the loop below from reading past the end of the pixels. An empty
  // result is the callers' sign of failure.
  if (width <= 0 || height <= 0 || (shown && frame.pixels.size() < count)) return {};
  std::vector<std::uint8_t> rgb(count * 3, 0);
  if (shown) {
    for (std::size_t i = 0; i < count; ++i) {
      const Rgb6& colour = (*frame.palette)[frame.pixels[i]];
      rgb[i * 3] = Expand6To8(colour.r);
      rgb[i * 3 + 1] = Expand6To8(colour.g);
      rgb[i * 3 + 2] = Expand6To8(colour.b);
    }
  }
  return rgb;
}

bool WriteRgbPng(std::FILE* file, int width, int height, std::span<const std::uint8_t> rgb,
                 const std::string& name, std::string& error) {
  if (width <= 0 || height <= 0 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    error = "screenshot " + name + ": the frame holds fewer pixels than its size";
    return false;
  }
  PngErrors errors;
  // OnPngError prefers errno to libpng's own text, so a value left by an earlier call would be
  // reported as the cause.
  errno = 0;
  const bool written = WriteRows(file, width, height, rgb.data(), errors);
  if (!written) {
    error = "cannot write the screenshot " + name + ": " + errors.message;
    return false;
  }
  // Bytes may still wait in the stream's buffer, and the file stays open for the caller, so a full
  // disk might otherwise go unnoticed here.
  if (std::fflush(file) != 0) {
    error = "cannot write the screenshot " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const FrameView& frame, std::string& error) {
  int width = 0;
  int height = 0;
  // Converted before the file is opened: opening truncates it, and a frame without enough pixels
  // should not cost an existing picture.
  const std::vector<std::uint8_t> rgb = FrameRgb(frame, width, height);
  if (rgb.empty()) {
    error = "screenshot " + path + ": the frame holds fewer pixels than its size";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) {
    error = "cannot write the screenshot " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteRgbPng(file, width, height, rgb, path, error);
  // Closed whether or not the writing worked. A failure to close counts as a failed write, but its
  // reason is given only when there is no earlier one to keep.
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) {
    error = "cannot write the screenshot " + path + ": " + std::strerror(errno);
  }
  return written && closed;
}

}  // namespace vandrelmoor
