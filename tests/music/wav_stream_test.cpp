// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV file the window host writes as it sounds, and goes on with across a hand-over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/sdl/wav_writer.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;
// Checks that WavStream leaves a complete WAV file after an append, after an append that fails and
// when a second stream goes on with the file. Expected contents come from EncodeWav, so a streamed
// file must equal, byte for byte, one encoded in a single go. The third constructor argument
// chooses between starting a file (false) and continuing one (true). The fixture gives the tests a
// folder and removes it afterwards.
constexpr int kRate = 48'000;

std::vector<std::uint8_t> Bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class WavStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("wav-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WavStreamTest, IsAWholeFileAfterEveryAppendAndGoesOnAcrossAHandOver) {
  const fs::path path = dir_ / "sound.wav";
  const std::vector<std::int16_t> first = {1, -2, 3};
  const std::vector<std::int16_t> second = {400, -500};
  {
    std::string error;
    WavStream stream(path.string(), kRate, false, error);
    ASSERT_TRUE(stream.IsOpen()) << error;
    EXPECT_EQ(stream.Append(first), "");
    EXPECT_EQ(Bytes(path), EncodeWav(first, kRate)) << "whole while still open";
  }
  std::string error;
  WavStream next(path.string(), kRate, true, error);
  ASSERT_TRUE(next.IsOpen()) << error;
  EXPECT_EQ(next.Append(second), "");
  // Ten data bytes now follow the header, which has to count the six old ones as well as the four
  // new.
  EXPECT_EQ(Bytes(path), EncodeWav(std::vector<std::int16_t>{1, -2, 3, 400, -500}, kRate));
}

// A disk that fills mid-append (here a file-size limit, in a child process) leaves the
// file as it was before that append: its header counts exactly the samples in it.
TEST_F(WavStreamTest, AnAppendCutShortLeavesTheHeaderAndTheSamplesAgreeing) {
  const fs::path path = dir_ / "full.wav";
  const std::vector<std::int16_t> first(100, 5);
  const std::vector<std::int16_t> second(4000, -7);
  const pid_t pid = ::fork();
  // The child leaves by _exit so that it runs neither the remaining tests nor TearDown, which
  // would delete the folder the parent still reads.
  if (pid == 0) {
    // The first append fits; the second crosses the limit and is written only in part.
    const rlimit limit{44 + 200 + 1000, 44 + 200 + 1000};
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is 1244 bytes: header and first append take 44 + 200 = 244, and the second wants
    // 8000 more but finds room for 1000. With SIGXFSZ ignored, the write fails with an error
    // instead of killing the process.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    std::string error;
    WavStream stream(path.string(), kRate, false, error);
    if (!stream.IsOpen() || !stream.Append(first).empty()) _exit(4);
    const std::string reason = stream.Append(second);
    _exit(reason.find("File too large") != std::string::npos ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second append fails, saying why";
  EXPECT_EQ(Bytes(path), EncodeWav(first, kRate)) << "the file as after the first append";
}

TEST_F(WavStreamTest, GoesOnOnlyWithThisRunsOwnFile) {
  const fs::path good = dir_ / "good.wav";
  {
    std::string error;
    WavStream stream(good.string(), kRate, false, error);
    stream.Append(std::vector<std::int16_t>{7, 8});
  }
  auto write = [this](const char* name, std::vector<std::uint8_t> bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a case opens the path.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return (dir_ / name).string();
  };
  std::vector<std::uint8_t> longer = Bytes(good);
  // Two zero bytes make one sample more than the header counts.
  longer.push_back(0);
  longer.push_back(0);
  std::vector<std::uint8_t> other_rate = EncodeWav(std::vector<std::int16_t>{7, 8}, 44'100);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
  };
  // The zeros never end and the pipe has no writer, so a check that read to the end or waited for
  // data would hang the test.
  const Case cases[] = {
      {"endless zeros", "/dev/zero"},
      {"a named pipe", fifo.string()},
      {"a folder", dir_.string()},
      {"missing", (dir_ / "missing.wav").string()},
      {"longer than its header says", write("longer.wav", longer)},
      {"another sample rate", write("rate.wav", other_rate)},
      {"no WAV at all", write("text.wav", {'h', 'e', 'l', 'l', 'o'})},
  };
  for (const Case& c : cases) {
    std::string error;
    WavStream stream(c.path, kRate, true, error);
    EXPECT_FALSE(stream.IsOpen()) << c.what;
    EXPECT_NE(error, "") << c.what;
  }
  std::string error;
  // The same arguments accept the good file, so the refusals above stem from the files and not
  // from continuing as such.
  WavStream stream(good.string(), kRate, true, error);
  EXPECT_TRUE(stream.IsOpen()) << error;
}

}  // namespace
}  // namespace vandrelmoor
