// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/handover.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/headless/headless_handover.h"
#include "hosts/sdl/sdl_handover.h"

namespace vandrelmoor {
namespace {

// The record as a program takes it: the common fields, then each host's own part.
std::optional<HandoverRecord> Take(std::string_view text, std::string* why = nullptr) {
  std::optional<HandoverRecord> record = DecodeHandover(text, why);
  // The || stops at the first reader that refuses, so why keeps the reason of the part that
  // failed. A record refused by DecodeHandover skips this branch and leaves as the empty optional
  // it already is, so a caller sees one kind of refusal for both.
  if (record && (!ReadHeadlessHandover(*record, why) || !ReadSdlHandover(*record, why))) {
    return std::nullopt;
  }
  return record;
}

TEST(Handover, RoundTripsEveryFieldOfEachHost) {
  HandoverRecord record;
  record.pid = 4321;
  // The second key has character 0 and only its scan code to tell it by, so a zero character must
  // survive the trip as well as a printable one.
  record.queued_keys = {{'1', 2, true, {}}, {0, 72, true, {}}, {13, 28, true, {}}};
  record.timeline_us = 123'456'789;
  record.run_start_monotonic_us = 987'654'321'000;
  record.trace_lost = true;
  HeadlessHandover headless;
  headless.clock_start_us = 43'200'000'000;
  headless.script_fd = 5;
  headless.script_device = 2049;
  headless.script_inode = 1'234'567;
  headless.script_lines_read = 17;
  // The text holds the characters the record itself is built with (";", "=", ",") as well as "%"
  // and a two-byte UTF-8 letter. Written out raw it would split into further fields, so this
  // checks that the encoding hides them.
  headless.script_pending = "shot caf\xC3\xA9;=%,";
  headless.last_step_us = 120'000'000;
  // Both host parts must be put into the record before it is encoded below, since the encoded text
  // is made from the record alone.
  PutHeadlessHandover(headless, record);
  PutSdlHandover({WindowPlace{-30, 40, 1280, 960, true}, true}, record);

  const auto decoded = Take(EncodeHandover(record));
  ASSERT_TRUE(decoded.has_value()) << EncodeHandover(record);
  // Checked with ASSERT because the loop indexes three keys and would read past the end of a
  // shorter list.
  ASSERT_EQ(decoded->queued_keys.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(decoded->queued_keys[i].character, record.queued_keys[i].character) << i;
    EXPECT_EQ(decoded->queued_keys[i].scan_code, record.queued_keys[i].scan_code) << i;
  }
  EXPECT_EQ(decoded->timeline_us, record.timeline_us);
  EXPECT_EQ(decoded->run_start_monotonic_us, record.run_start_monotonic_us);
  EXPECT_EQ(decoded->pid, 4321);
  EXPECT_TRUE(decoded->trace_lost);
  const auto part = ReadHeadlessHandover(*decoded);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->clock_start_us, headless.clock_start_us);
  EXPECT_EQ(part->script_fd, 5);
  EXPECT_EQ(part->script_device, 2049U);
  EXPECT_EQ(part->script_inode, 1'234'567U);
  EXPECT_EQ(part->script_lines_read, 17);
  EXPECT_EQ(part->script_pending, headless.script_pending);
  EXPECT_EQ(part->last_step_us, headless.last_step_us);
  const auto window = ReadSdlHandover(*decoded);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->window, (WindowPlace{-30, 40, 1280, 960, true}));
  EXPECT_TRUE(window->muted);
}

// Covers the defaults a reader gives when its host wrote no fields: the readers still succeed,
// with script_fd -1 for no script and no window place, rather than failing for want of a field.
TEST(Handover, AnEmptyRecordStaysEmpty) {
  const auto decoded = Take(EncodeHandover({}));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->queued_keys.empty());
  EXPECT_TRUE(decoded->host_fields.empty());
  EXPECT_EQ(ReadHeadlessHandover(*decoded)->script_fd, -1);
  EXPECT_TRUE(ReadHeadlessHandover(*decoded)->script_pending.empty());
  EXPECT_FALSE(ReadSdlHandover(*decoded)->window.has_value());
  EXPECT_FALSE(ReadSdlHandover(*decoded)->muted);
}

// One bad field spoils the whole value; nothing is kept from the good ones beside it. The cases
// cover the prefix, numbers that are empty, signed, trailed by a letter or too big for 64 bits,
// and flags other than 0 and 1. The long keys list has only well-formed pairs, so it is refused
// for its length, and "t=1;;" for the empty fields after a good one.
TEST(Handover, IgnoresAMalformedValueAsAWhole) {
  for (const char* text :
       {"",
        "garbage",
        "vh2;t=1",
        "VH1;t=1",
        "vh1;t=-5",
        "vh1;t=abc",
        "vh1;t=",
        "vh1;t=1x",
        "vh1;t=99999999999999999999",
        "vh1;keys=1:2,",
        "vh1;keys=1",
        "vh1;keys=1:2:3",
        "vh1;keys=256:1",
        "vh1;keys=,1:2",
        "vh1;keys=1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1",
        "vh1;win=1,2,3",
        "vh1;win=1,2,3,4,5,0",
        "vh1;win=1,2,0,4,0",
        "vh1;win=1,2,3,4,2",
        "vh1;mute=2",
        "vh1;mute=",
        "vh1;pending=abc",
        "vh1;pending=zz",
        "vh1;pending=4B",
        "vh1;fd=-3",
        "vh1;line=-1",
        "vh1;noequals",
        "vh1;Odd=1",
        "vh1;t=1;;"}) {
    EXPECT_FALSE(Take(text).has_value()) << "\"" << text << "\"";
  }
}

TEST(Handover, RefusesNumbersNoRunCanProduce) {
  // Each would overflow a sum downstream (the timeline, the key script's next step, the
  // clock, the window's place) or names what cannot be.
  struct Case {
    const char* text;
    // Matched as a substring, so the wording around it may change as long as the reason still
    // names the field or quantity at fault.
    const char* why;  // a part of the reason
  };
  for (const Case& c : {
           // Most of these sit just past a limit that the edge record below meets:
           // t=9007199254740993 is 2^53 + 1 where 2^53 is taken, and clock=86400000000 is a full
           // day in microseconds where one less is taken. In "t=10;step=11" each number is fine
           // alone; the step is refused for lying after the timeline, while equal values pass.
           Case{"vh1;t=9007199254740993", "t is"},
           Case{"vh1;t=9223372036854775807", "t is"},
           Case{"vh1;t=10;step=11", "step"},
           Case{"vh1;step=-1", "step"},
           Case{"vh1;mono=-9223372036854775808", "mono"},
           Case{"vh1;mono=9007199254740993", "mono"},
           Case{"vh1;clock=86400000000", "clock"},
           Case{"vh1;clock=-2", "clock"},
           Case{"vh1;line=1000000001", "line"},
           Case{"vh1;line=2147483647", "line"},
           Case{"vh1;win=2147483647,0,640,480,0", "place"},
           Case{"vh1;win=0,-32768,640,480,0", "place"},
           Case{"vh1;win=805240832,805240832,640,480,0", "place"},  // SDL's "centred"
           Case{"vh1;win=0,0,32768,480,0", "size"},
           Case{"vh1;win=0,0,640,2147483647,1", "size"},
           Case{"vh1;win=0,0,0,480,0", "size"},
           Case{"vh1;pid=-1", "pid"},
           Case{"vh1;pid=4294967296", "pid"},
       }) {
    std::string why;
    EXPECT_FALSE(Take(c.text, &why).has_value()) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
  // The limits themselves are values a run may hand over.
  const auto edge = Take(
      "vh1;pid=2147483647;t=9007199254740992;step=9007199254740992;mono=9007199254740992;"
      "clock=86399999999;line=1000000000;win=-32767,32767,32767,1,1");
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(ReadSdlHandover(*edge)->window, (WindowPlace{-32767, 32767, 32767, 1, true}));
}

// A record is taken only when its pid is that of the running process, so a value inherited by some
// other process in the environment is not mistaken for its own.
TEST(Handover, FromTheEnvironmentOnlyARecordForThisProcessIsTaken) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string value;
    const char* warning;  // "": taken
  };
  // A record without a pid counts as made for process 0, which no case here runs as. The last
  // value, 2^53 microseconds, passes the range check of the decoder but lies some 285 years into
  // the monotonic clock, so only the comparison with the present time refuses it.
  const Case cases[] = {
      {"vh1;pid=" + pid + ";t=5", ""},
      {"vh1;t=5", "made for process 0"},
      {"vh1;pid=" + std::to_string(::getpid() + 1) + ";t=5", "made for process"},
      {"vh1;pid=" + pid + ";t=x", "garbled"},
      {"vh1;pid=" + pid + ";mono=9007199254740992", "started after now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv(kHandoverVariable, c.value.c_str(), 1);
    ::testing::internal::CaptureStderr();
    const auto record = TakeHandoverFromEnvironment("PROBE");
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (std::string(c.warning).empty()) {
      ASSERT_TRUE(record.has_value()) << err;
      EXPECT_EQ(record->timeline_us, 5);
      EXPECT_EQ(err, "");
      // A record that is taken stays in the environment; one that is refused is removed, as the
      // other branch checks.
      EXPECT_NE(std::getenv(kHandoverVariable), nullptr);
    } else {
      EXPECT_FALSE(record.has_value());
      EXPECT_TRUE(err.starts_with("PROBE: VANDRELMOOR_HANDOVER ignored: ")) << err;
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
      // Exactly one newline: a refusal costs one line on stderr, however the value was wrong.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(std::getenv(kHandoverVariable), nullptr) << "no later reader takes it";
    }
  }
  ::unsetenv(kHandoverVariable);
}

TEST(Handover, CarriesFieldsItDoesNotKnow) {
  const auto decoded = Take("vh1;later=anything;t=5");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->timeline_us, 5);
  EXPECT_EQ(decoded->HostField("later"), "anything");
  // The unknown field came before t but is written after the common fields, so the order of the
  // input is not kept. keys, t and mono are written even when empty or zero, while the pid, which
  // was not given, is left out.
  EXPECT_EQ(EncodeHandover(*decoded), "vh1;keys=;t=5;mono=0;later=anything");
}

}  // namespace
}  // namespace vandrelmoor
