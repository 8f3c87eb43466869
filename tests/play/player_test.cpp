// glimr-play's schedule on a fake target whose clock moves only when the player waits or sends: each block
// of a recording goes out at its recorded time divided by --speed (counted from the start of the pass, so
// the time a send takes does not add up), at once with --fast or for a raw stream, and a host line closes
// the target at its time and opens it again a pause later, before any later block.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/case_name.h"
#include "tools/play/player.h"
#include "recording/recording.h"

namespace {

class TFakeTarget : public TPlayTarget {
 public:
  explicit TFakeTarget(uint64_t start, uint64_t sendCostMs) : now_(start), sendCost_(sendCostMs) {}
  uint64_t NowMs() override { return now_; }
  bool WaitUntil(uint64_t atMs) override {
    if (atMs > now_) now_ = atMs;
    return true;
  }
  bool Send(const std::vector<uint8_t>& bytes) override {
    events.push_back(std::to_string(now_) + " " + std::string(bytes.begin(), bytes.end()));
    now_ += sendCost_;
    return !failAtSend || --failAtSend > 0;
  }
  bool Close() override {
    events.push_back(std::to_string(now_) + " close");
    return true;
  }
  bool Reopen() override {
    events.push_back(std::to_string(now_) + " open");
    return true;
  }
  bool Stopped() override { return false; }
  std::vector<std::string> events;
  int failAtSend = 0;  // the nth send fails (0: none)

 private:
  uint64_t now_;
  uint64_t sendCost_;
};

struct TScheduleCase {
  const char* name;
  const char* file;  // the input, a recording or raw bytes
  double speed;
  bool fast;
  uint64_t start;  // the fake clock when the pass begins (a later pass of --loop)
  std::vector<std::string> events;
};

const char* const kRecording =
    "glimr-recording 1 size=20x4 baud=19200\n0 48 69\n400 61\n1000 62\n1500 63\n2000 21\n";
const char* const kHostChange =
    "glimr-recording 1 size=20x4 baud=19200\n1000 FE 47 05\n1200 host\n1250 41\n2000 42\n";

const TScheduleCase kCases[] = {
    {"speed_1", kRecording, 1, false, 0, {"0 Hi", "400 a", "1000 b", "1500 c", "2000 !"}},
    {"speed_4", kRecording, 4, false, 0, {"0 Hi", "100 a", "250 b", "375 c", "500 !"}},
    {"speed_half", kRecording, 0.5, false, 0, {"0 Hi", "800 a", "2000 b", "3000 c", "4000 !"}},
    {"later_pass", kRecording, 1, false, 5000, {"5000 Hi", "5400 a", "6000 b", "6500 c", "7000 !"}},
    {"fast", kRecording, 1, true, 0, {"0 Hi", "7 a", "14 b", "21 c", "28 !"}},
    {"raw_stream_at_once", "Hi\xFE" "7", 1, false, 0, {"0 Hi\xFE" "7"}},
    // The new host's first block is due before the pause is over: it waits for the reopened target.
    {"host_change", kHostChange, 1, false, 0,
     {"1000 \xFE" "G\x05", "1200 close", "1400 open", "1400 A", "2000 B"}},
    {"host_change_fast", kHostChange, 1, true, 0, {"0 \xFE" "G\x05", "7 close", "7 open", "7 A", "14 B"}},
};

class PlaySchedule : public testing::TestWithParam<TScheduleCase> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/glimr-play-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  TPlayEnd Play(const std::string& text, const TPlayOptions& options, TFakeTarget& target, std::string& error) {
    std::ofstream(path_, std::ios::binary) << text;
    TStreamInput input;
    if (!input.Open(path_, error)) return TPlayEnd::InputFailed;
    return PlayStream(input, options, target, error);
  }
  std::string path_;
};

TEST_P(PlaySchedule, EachBlockGoesOutAtItsTime) {
  const TScheduleCase& c = GetParam();
  TPlayOptions options;
  options.speed = c.speed;
  options.fast = c.fast;
  TFakeTarget target(c.start, 7);
  std::string error;
  EXPECT_EQ(Play(c.file, options, target, error), TPlayEnd::Done) << error;
  EXPECT_EQ(target.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Play, PlaySchedule, testing::ValuesIn(kCases), glimr_test::TByName());

TEST_F(PlaySchedule, ATargetThatFailsEndsThePassAndABadLineIsTheInputs) {
  TPlayOptions options;
  TFakeTarget failing(0, 0);
  failing.failAtSend = 2;
  std::string error;
  EXPECT_EQ(Play(kRecording, options, failing, error), TPlayEnd::TargetFailed);
  EXPECT_EQ(failing.events, (std::vector<std::string>{"0 Hi", "400 a"}));

  TFakeTarget target(0, 0);
  EXPECT_EQ(Play("glimr-recording 1\n0 41\n5 4G\n", options, target, error), TPlayEnd::InputFailed);
  EXPECT_EQ(error, "'" + path_ + "' line 3: '4G' is not a byte in hex (two digits)");
  EXPECT_EQ(target.events, std::vector<std::string>{"0 A"});
}

// The latest time a recording may hold, at the slowest speed, is still a time the clock can count; a due time
// past the counter saturates instead of wrapping to an early one. What a pass sent is counted, so a loop over a
// recording without bytes can end.
TEST_F(PlaySchedule, DueTimesNeverWrapAndAPassCountsWhatItSent) {
  TPlayOptions slow;
  slow.speed = 0.1;
  EXPECT_EQ(DueMs(kRecordingMaxTimeMs, slow), kRecordingMaxTimeMs * 10);
  EXPECT_EQ(DueMs(UINT64_MAX / 2, slow), UINT64_MAX);
  EXPECT_EQ(DueMs(UINT64_MAX / 2, TPlayOptions{}), static_cast<uint64_t>(static_cast<double>(UINT64_MAX / 2)));

  TPlayOptions options;
  struct TCase {
    const char* name;
    const char* file;
    uint64_t bytes;
    uint64_t hostChanges;
  };
  for (const TCase& c : {TCase{"blocks", kHostChange, 5, 1}, TCase{"header only", "glimr-recording 1\n", 0, 0},
                         TCase{"host lines only", "glimr-recording 1\n5 host\n9 host\n", 0, 2},
                         TCase{"empty raw stream", "", 0, 0}}) {
    TFakeTarget target(0, 0);
    std::string error;
    TPlayPass sent;
    std::ofstream(path_, std::ios::binary) << c.file;
    TStreamInput input;
    ASSERT_TRUE(input.Open(path_, error)) << c.name;
    EXPECT_EQ(PlayStream(input, options, target, error, sent), TPlayEnd::Done) << c.name;
    EXPECT_EQ(sent.bytes, c.bytes) << c.name;
    EXPECT_EQ(sent.hostChanges, c.hostChanges) << c.name;
  }
}

}  // namespace
