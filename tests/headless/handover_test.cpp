#include "console/process/handover.h"

#include <gtest/gtest.h>

namespace vandrelmoor {
namespace {

TEST(Handover, RoundTripsEveryField) {
  HandoverRecord record;
  record.queued_keys = {{'1', 2, true, {}}, {0, 72, true, {}}, {13, 28, true, {}}};
  record.timeline_us = 123'456'789;
  record.run_start_monotonic_us = 987'654'321'000;
  record.clock_start_us = 43'200'000'000;
  record.script_fd = 5;
  record.script_device = 2049;
  record.script_inode = 1'234'567;
  record.script_lines_read = 17;
  record.script_pending = "shot caf\xC3\xA9;=%,";
  record.last_step_us = 120'000'000;
  record.window = HandoverRecord::Window{-30, 40, 1280, 960, true};
  record.muted = true;

  const auto decoded = DecodeHandover(EncodeHandover(record));
  ASSERT_TRUE(decoded.has_value()) << EncodeHandover(record);
  ASSERT_EQ(decoded->queued_keys.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(decoded->queued_keys[i].character, record.queued_keys[i].character) << i;
    EXPECT_EQ(decoded->queued_keys[i].scan_code, record.queued_keys[i].scan_code) << i;
  }
  EXPECT_EQ(decoded->timeline_us, record.timeline_us);
  EXPECT_EQ(decoded->run_start_monotonic_us, record.run_start_monotonic_us);
  EXPECT_EQ(decoded->clock_start_us, record.clock_start_us);
  EXPECT_EQ(decoded->script_fd, 5);
  EXPECT_EQ(decoded->script_device, 2049U);
  EXPECT_EQ(decoded->script_inode, 1'234'567U);
  EXPECT_EQ(decoded->script_lines_read, 17);
  EXPECT_EQ(decoded->script_pending, record.script_pending);
  EXPECT_EQ(decoded->last_step_us, record.last_step_us);
  EXPECT_EQ(decoded->window, record.window);
  EXPECT_TRUE(decoded->muted);
}

TEST(Handover, AnEmptyRecordStaysEmpty) {
  const auto decoded = DecodeHandover(EncodeHandover({}));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->queued_keys.empty());
  EXPECT_EQ(decoded->script_fd, -1);
  EXPECT_TRUE(decoded->script_pending.empty());
  EXPECT_FALSE(decoded->window.has_value());
  EXPECT_FALSE(decoded->muted);
}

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
        "vh1;t=1;;"}) {
    EXPECT_FALSE(DecodeHandover(text).has_value()) << "\"" << text << "\"";
  }
}

TEST(Handover, SkipsFieldsItDoesNotKnow) {
  const auto decoded = DecodeHandover("vh1;later=anything;t=5");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->timeline_us, 5);
}

}  // namespace
}  // namespace vandrelmoor
