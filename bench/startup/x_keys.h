// Keys for a stage program's window, sent through the X server as a player's would reach
// it. Kept apart because Xlib's macros (None, KeyPress ...) would clash with other names.
#pragma once

#include <sys/types.h>

#include <string>

namespace vandrelmoor::bench {

class XKeys {
 public:
  explicit XKeys(const std::string& display);
  ~XKeys();
  XKeys(const XKeys&) = delete;
  XKeys& operator=(const XKeys&) = delete;
  bool Ready() const { return display_ != nullptr; }

  // The mapped top-level window of process `pid` (_NET_WM_PID, which SDL sets), or 0.
  unsigned long WindowOf(pid_t pid);
  // Presses and releases `key` ("0" ... "9" or "Shift") in `window`.
  void Tap(unsigned long window, const std::string& key);

 private:
  void* display_ = nullptr;
};

}  // namespace vandrelmoor::bench
