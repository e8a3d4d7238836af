// A private sound server for tests and benchmarks that play through one, as a player's
// desktop does: Debian's PulseAudio with a null sink (a sink that plays in real time into
// nothing), on a socket in a folder of its own, stopped when the object goes. It reads no
// configuration of the machine's and starts no session bus. Points PULSE_SERVER at itself.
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

namespace vandrelmoor::testing {

class PulseServer {
 public:
  PulseServer() {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) {
      reason_ = "pulseaudio is not installed";
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vm-pulse-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      reason_ = "cannot make a folder for the sound server";
      return;
    }
    dir_ = pattern;
    socket_ = dir_ + "/native";
    const std::string log = dir_ + "/log";
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      // Its own home and runtime folder: no cookie, configuration or socket of the
      // machine's; no display and no bus address, so it launches no session bus.
      for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) setenv(name, dir_.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
      setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/no-bus").c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("PULSE_SERVER");
      const std::string sink = "module-null-sink sink_name=vandrelmoor_null rate=48000";
      const std::string native =
          "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
      // -n: none of the system's default.pa; no idle exit, the tests decide its life.
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--log-target=stderr", "-L", sink.c_str(), "-L", native.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once a client can connect to its socket.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        reason_ = "pulseaudio did not start (see " + log + ")";
        return;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        reason_ = "pulseaudio did not open its socket";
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
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (ready_) unsetenv("PULSE_SERVER");
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
  }

  bool Ready() const { return ready_; }
  const std::string& Reason() const { return reason_; }
  pid_t Pid() const { return pid_; }
  // What PULSE_SERVER holds for it: "unix:/path/native".
  std::string Address() const { return "unix:" + socket_; }

  // Stops and continues the server's process, as a server that hangs would stop answering.
  void Freeze() const { kill(pid_, SIGSTOP); }
  void Thaw() const { kill(pid_, SIGCONT); }

 private:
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

  pid_t pid_ = -1;
  bool ready_ = false;
  std::string dir_;
  std::string socket_;
  std::string reason_;
};

}  // namespace vandrelmoor::testing
