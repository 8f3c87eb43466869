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
    open_ = false;
    return true;
  }
  bool Reopen() override {
    events.push_back(std::to_string(now_) + " open");
    open_ = true;
    return true;
  }
  bool WaitHostGone(uint64_t atMs) override {
    events.push_back(std::to_string(now_) + " gone by " + std::to_string(atMs));
    now_ += goneCost_;
    return true;
  }
  bool IsOpen() override { return open_; }
  bool Stopped() override { return false; }
  std::vector<std::string> events;
  int failAtSend = 0;  // the nth send fails (0: none)

 private:
  uint64_t now_;
  uint64_t sendCost_;
  uint64_t goneCost_ = 1;
  bool open_ = true;
};

struct TScheduleCase {
  const char* name;
  const char* file;  // the input, a recording or raw bytes
  double speed;
  bool fast;
  unsigned waitMs;  // --wait: it bounds the wait for replies before a host line's close
  uint64_t start;  // the fake clock when the pass begins (a later pass of --loop)
  std::vector<std::string> events;
};

const char* const kRecording =
    "glimr-recording 1 size=20x4 baud=19200\n0 48 69\n400 61\n1000 62\n1500 63\n2000 21\n";
const char* const kHostChange =
    "glimr-recording 1 size=20x4 baud=19200\n1000 FE 47 05\n1200 host\n1250 41\n2000 42\n";

// A query and a host line at the same time, as a recording of a host that asked and hung up ends; then one
// with a later host line and a block after it.
const char* const kQueryThenHost = "glimr-recording 1 size=20x4 baud=19200\n0 48 69 FE 37\n0 host\n";
const char* const kHostLines =
    "glimr-recording 1 size=20x4 baud=19200\n0 41\n300 host\n300 host\n400 42\n1000 host\n";

const TScheduleCase kCases[] = {
    {"speed_1", kRecording, 1, false, 500, 0, {"0 Hi", "400 a", "1000 b", "1500 c", "2000 !"}},
    {"speed_4", kRecording, 4, false, 500, 0, {"0 Hi", "100 a", "250 b", "375 c", "500 !"}},
    {"speed_half", kRecording, 0.5, false, 500, 0, {"0 Hi", "800 a", "2000 b", "3000 c", "4000 !"}},
    {"later_pass", kRecording, 1, false, 500, 5000, {"5000 Hi", "5400 a", "6000 b", "6500 c", "7000 !"}},
    {"fast", kRecording, 1, true, 500, 0, {"0 Hi", "7 a", "14 b", "21 c", "28 !"}},
    {"raw_stream_at_once", "Hi\xFE" "7", 1, false, 500, 0, {"0 Hi\xFE" "7"}},
    // The new host's first block is due before the pause is over: it waits for the reopened target. The
    // replies to the block before the host line have had their time (the send took 7 ms) before the close.
    {"host_change", kHostChange, 1, false, 500, 0,
     {"1000 \xFE" "G\x05", "1207 close", "1407 open", "1407 A", "2000 B"}},
    {"host_change_fast", kHostChange, 1, true, 500, 0, {"0 \xFE" "G\x05", "207 close", "207 gone by 407", "208 open", "208 A", "215 B"}},
    // The reply to FE 37 is waited for before the close; nothing follows the host line, so no new host comes.
    {"query_then_host_line", kQueryThenHost, 1, false, 500, 0, {"0 Hi\xFE" "7", "207 close"}},
    {"query_then_host_line_short_wait", kQueryThenHost, 1, false, 50, 0, {"0 Hi\xFE" "7", "57 close"}},
    {"query_then_host_line_no_wait", kQueryThenHost, 1, true, 0, 0, {"0 Hi\xFE" "7", "7 close"}},
    // A host that sent nothing still comes and goes; a host line long after the last block adds no wait.
    {"host_lines", kHostLines, 1, false, 500, 0,
     {"0 A", "300 close", "500 open", "500 close", "700 open", "700 B", "1000 close"}},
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
  options.waitMs = c.waitMs;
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

// A pass of --loop after one that ended with a host line opens the target for its first block, after the pause.
TEST_F(PlaySchedule, ALaterPassOpensWhatAClosingHostLineLeftClosed) {
  TPlayOptions options;
  TFakeTarget target(0, 7);
  std::string error;
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(Play(kQueryThenHost, options, target, error), TPlayEnd::Done) << error;
  EXPECT_EQ(target.events, (std::vector<std::string>{"0 Hi\xFE" "7", "207 close", "407 open", "407 Hi\xFE" "7",
                                                     "614 close"}));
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
                         TCase{"host lines only", "glimr-recording 1\n5 host\n9 host\n", 0, 1},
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
