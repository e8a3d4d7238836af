// SPDX-License-Identifier: GPL-2.0-or-later
// A private sound server for tests and benchmarks that play through one, as a player's
// desktop does, speaking PulseAudio's protocol on a socket in a folder of its own, with a
// sink that plays in real time into nothing; stopped when the object goes. It reads no
// configuration of the machine's and needs no session bus. Points PULSE_SERVER at itself.
//  - PulseAudio: Debian's pulseaudio with its null sink (which, with no client, renders
//    2 s at a time: a stream opened on it while it idles starts up to 2 s late);
//  - PipeWire: pipewire with its dummy sink, pipewire-media-session (WirePlumber, the
//    other session manager, ends at once without a session bus) and pipewire-pulse.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vandrelmoor::testing {

enum class SoundServerKind { PulseAudio, PipeWire };

class PulseServer {
 public:
  explicit PulseServer(SoundServerKind kind = SoundServerKind::PulseAudio) : kind_(kind) {
    const std::vector<std::string> programs =
        kind == SoundServerKind::PulseAudio
            ? std::vector<std::string>{"pulseaudio"}
            : std::vector<std::string>{"pipewire", "pipewire-media-session", "pipewire-pulse"};
    for (const std::string& program : programs) {
      if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
        reason_ = program + " is not installed";
        return;
      }
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vm-pulse-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      reason_ = "cannot make a folder for the sound server";
      return;
    }
    dir_ = pattern;
    socket_ = kind == SoundServerKind::PulseAudio ? dir_ + "/native" : dir_ + "/pulse/native";
    if (kind == SoundServerKind::PulseAudio) {
      const std::string sink = "module-null-sink sink_name=vandrelmoor_null rate=48000";
      const std::string native =
          "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
      // -n: none of the system's default.pa; no idle exit, the tests decide its life.
      Launch({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
              "--log-target=stderr", "-L", sink, "-L", native});
    } else {
      Launch({"pipewire"});
      if (!AwaitPath(dir_ + "/pipewire-0")) return;
      Launch({"pipewire-media-session"});
      Launch({"pipewire-pulse"});
    }
    // Ready once a client can connect to its socket.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts()) {
      for (const pid_t pid : pids_) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          reason_ = "the sound server did not start (see " + dir_ + "/log)";
          return;
        }
      }
      if (std::chrono::steady_clock::now() > give_up) {
        reason_ = "the sound server did not open its socket";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ready_ = true;
    setenv("PULSE_SERVER", Address().c_str(), 1);
  }

  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  ~PulseServer() {
    for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) {
      kill(*pid, SIGCONT);
      kill(*pid, SIGTERM);
      waitpid(*pid, nullptr, 0);
    }
    if (ready_) unsetenv("PULSE_SERVER");
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
  }

  bool Ready() const { return ready_; }
  const std::string& Reason() const { return reason_; }
  const char* Name() const {
    return kind_ == SoundServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
  }
  // The process that answers the clients (pulseaudio, pipewire-pulse), and all of the
  // server's processes.
  pid_t Pid() const { return pids_.empty() ? -1 : pids_.back(); }
  const std::vector<pid_t>& Pids() const { return pids_; }
  // What PULSE_SERVER holds for it: "unix:/path/native".
  std::string Address() const { return "unix:" + socket_; }
  // The source that hears what the sink plays.
  const char* Monitor() const {
    return kind_ == SoundServerKind::PulseAudio ? "vandrelmoor_null.monitor" : "auto_null.monitor";
  }

  // Stops and continues the process that answers the clients, as a server that hangs
  // would stop answering.
  void Freeze() const { kill(Pid(), SIGSTOP); }
  void Thaw() const { kill(Pid(), SIGCONT); }

 private:
  void Launch(const std::vector<std::string>& argv) {
    const std::string log = dir_ + "/log";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      // Its own home and runtime folder: no cookie, configuration or socket of the
      // machine's; no display and no reachable bus address, so it launches no session bus.
      for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) setenv(name, dir_.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
      setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/no-bus").c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("PULSE_SERVER");
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (pid > 0) pids_.push_back(pid);
  }

  bool AwaitPath(const std::string& path) {
    for (int i = 0; i < 2000; ++i) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reason_ = path + " did not appear";
    return false;
  }

  bool Accepts() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  SoundServerKind kind_;
  std::vector<pid_t> pids_;
  bool ready_ = false;
  std::string dir_;
  std::string socket_;
  std::string reason_;
};

}  // namespace vandrelmoor::testing
