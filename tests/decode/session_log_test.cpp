// glimrw's session log: what a run leaves in the recording, the trace and the Command log, a second run's
// recording beside the first, and a trace or recording that cannot be written reported once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/extended.h"
#include "core/intake.h"
#include "core/lcd_state.h"
#include "tests/support/byte_stream.h"
#include "win/logic/session_log.h"

using glimr_test::Cmd;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SessionLog : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/glimr-session-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    InitModule();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // One run as the window logic drives it: Start, each block at its time, Stop. A block kNewHost stands
  // for a host change: the window drops the half-received command and tells the log.
  static inline const std::string kNewHost = "(new host)";
  void Run(TSessionLog& log, const std::vector<std::pair<int, std::string>>& blocks) {
    ResetModule();
    LcdState.columns = 16;
    LcdState.rows = 2;
    log.Started(16, 2, 9600);
    TRxPending pending{};
    for (const auto& [ms, bytes] : blocks) {
      now_ = TSessionLog::TClock::time_point(std::chrono::milliseconds(ms));
      if (bytes.rfind("(key ", 0) == 0) {  // "(key F sent)": a keypad key, sent or held
        log.KeyPressed(static_cast<uint8_t>(bytes[5]), bytes.find("sent") != std::string::npos, false);
        continue;
      }
      if (bytes == kNewHost) {
        pending.count = 0;
        log.HostChanged();
        continue;
      }
      log.BlockArrived(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
      for (char c : bytes) log.ByteHandled(static_cast<uint8_t>(c), IntakeByte(pending, static_cast<uint8_t>(c)));
      log.BlockDone();
    }
    log.Stopped();
  }
  std::unique_ptr<TSessionLog> MakeLog() {
    auto log = std::make_unique<TSessionLog>([this](const std::string& report) { reports_.push_back(report); });
    log->SetClock([this] { return now_; });
    return log;
  }
  std::string dir_;
  TSessionLog::TClock::time_point now_{};
  std::vector<std::string> reports_;
};

TEST_F(SessionLog, RunGivesRecordingTraceAndCommandLog) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  std::string error;
  ASSERT_TRUE(log.Open({true, dir_ + "/trace", dir_ + "/rec"}, error)) << error;
  Run(log, {{0, "Hi"}, {250, Cmd('G', {17, 2}) + "\xFE"}, {1250, "7"}});
  EXPECT_EQ(ReadFile(dir_ + "/rec"), "glimr-recording 1 size=16x2 baud=9600\n0 48 69\n250 FE 47 11 02 FE\n1250 37\n");
  const std::string expected =
      "0 0ms: Start, 16 x 2 at 9600 baud\n"
      "0 0ms 48 69: text \"Hi\" -> cursor 3,1\n"
      "2 250ms FE 47 11 02: G set position col=17 row=2 -> cursor 1,2\n"
      "2 warning: G column 17 is outside 1..16 of the 16 x 2 panel: taken as column 1\n"
      "6 250ms FE 37: 7 reply -> reply 05 cursor 1,2\n"
      "8 1250ms: Stop\n";
  EXPECT_EQ(ReadFile(dir_ + "/trace"), expected);
  EXPECT_EQ(log.Log().Text(), expected);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(SessionLog, CommandCutOffAtStopIsFlagged) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  Run(log, {{0, "\xFE" "N" "\x01"}});
  EXPECT_EQ(log.Log().Lines().at(2), "0 warning: a command cut off at Stop: N (define user glyph) waits for 8 more "
                                      "bytes, and is dropped");
}

// A new host starts clean in the window, so the lines must not let the old host's half command take the new
// host's first bytes, and the recording marks the place so that a replay drops it there too.
TEST_F(SessionLog, HostChangeDropsTheHalfCommandInTheLinesAndTheRecording) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  std::string error;
  ASSERT_TRUE(log.Open({false, "", dir_ + "/rec"}, error)) << error;
  Run(log, {{0, Cmd('G', {5})}, {500, kNewHost}, {1000, "AB"}});
  EXPECT_EQ(ReadFile(dir_ + "/rec"), "glimr-recording 1 size=16x2 baud=9600\n0 FE 47 05\n500 host\n1000 41 42\n");
  const std::vector<std::string> expected = {
      "0 0ms: Start, 16 x 2 at 9600 baud",
      "0 0ms FE 47 05: G set position, incomplete",
      "0 warning: a command cut off at a host change: G (set position) waits for 1 more byte, and is dropped",
      "3 500ms: host change",
      "3 1000ms 41 42: text \"AB\" -> cursor 3,1",
      "5 1000ms: Stop"};
  EXPECT_EQ(std::vector<std::string>(log.Log().Lines().begin(), log.Log().Lines().end()), expected);
}

// A keypad key is a line of the Command log and the trace, in order with the host's bytes, and no part of
// the recording (which holds what the host sent).
TEST_F(SessionLog, KeysAreLinesInOrderWithTheHostsBytes) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  std::string error;
  ASSERT_TRUE(log.Open({true, dir_ + "/trace", dir_ + "/rec"}, error)) << error;
  Run(log, {{0, "Hi"}, {100, "(key F sent)"}, {200, "\xFE"}, {300, "(key E held)"}, {400, "X"}});
  EXPECT_EQ(ReadFile(dir_ + "/rec"), "glimr-recording 1 size=16x2 baud=9600\n0 48 69\n200 FE\n400 58\n");
  const std::string expected =
      "0 0ms: Start, 16 x 2 at 9600 baud\n"
      "0 0ms 48 69: text \"Hi\" -> cursor 3,1\n"
      "2 100ms: key F sent (46)\n"
      "3 300ms: key E held for a poll (45)\n"
      "2 200ms FE 58: X clear display -> cursor 1,1\n"
      "4 400ms: Stop\n";
  EXPECT_EQ(ReadFile(dir_ + "/trace"), expected);
  EXPECT_EQ(log.Log().Text(), expected);
}

// The lines follow the command set the run took: the form feed clears, FE 36 replies, FE 57 takes an output
// number; the first line says which set it is.
TEST_F(SessionLog, ExtendedRunIsDecodedInTheExtendedSet) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  SetExtendedMode(true, 3);
  Run(log, {{0, "ab\x0C" + Cmd('6') + Cmd('W', {2}) + "c"}});
  SetExtendedMode(false, 0);
  const std::vector<std::string> expected = {
      "0 0ms: Start, 16 x 2 at 9600 baud, extended commands, 3 outputs",
      "0 0ms 61 62: text \"ab\" -> cursor 3,1",
      "2 0ms 0C: form feed: clear display -> cursor 1,1",
      "3 0ms FE 36: 6 firmware version -> reply 10 cursor 1,1",
      "5 0ms FE 57 02: W GPO on output=2 -> status  On|128|Off cursor 1,1",
      "8 0ms 63: text \"c\" -> cursor 2,1",
      "9 0ms: Stop"};
  EXPECT_EQ(std::vector<std::string>(log.Log().Lines().begin(), log.Log().Lines().end()), expected);
}

// A run with another type code says so in its first line and in its recording's header, and its type
// query answers that code.
TEST_F(SessionLog, ARunWithAnotherTypeCodeSaysSo) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  std::string error;
  ASSERT_TRUE(log.Open({false, "", dir_ + "/rec"}, error));
  ModuleOptions.typeCode = 0x56;
  Run(log, {{0, Cmd('7')}});
  ModuleOptions = {};
  EXPECT_EQ(ReadFile(dir_ + "/rec"), "glimr-recording 1 size=16x2 baud=9600 type=86\n0 FE 37\n");
  const std::vector<std::string> expected = {"0 0ms: Start, 16 x 2 at 9600 baud, type code 86",
                                             "0 0ms FE 37: 7 reply -> reply 56 cursor 1,1", "2 0ms: Stop"};
  EXPECT_EQ(std::vector<std::string>(log.Log().Lines().begin(), log.Log().Lines().end()), expected);
}

TEST_F(SessionLog, EachRunIsItsOwnRecording) {
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  std::string error;
  ASSERT_TRUE(log.Open({false, "", dir_ + "/rec"}, error));
  Run(log, {{0, "one"}});
  Run(log, {{5, "two"}});
  EXPECT_EQ(ReadFile(dir_ + "/rec"), "glimr-recording 1 size=16x2 baud=9600\n0 6F 6E 65\n");
  EXPECT_EQ(ReadFile(dir_ + "/rec.2"), "glimr-recording 1 size=16x2 baud=9600\n5 74 77 6F\n");
  EXPECT_EQ(log.RecordingPath(), dir_ + "/rec.2");
}

// Later runs take the next number where nothing stands: an older session's recording and a link someone
// placed are left alone, and numbers go on past them.
TEST_F(SessionLog, LaterRunsNeverOverwriteAnOlderRecording) {
  std::ofstream(dir_ + "/rec.3") << "older session";
  ASSERT_EQ(symlink((dir_ + "/victim").c_str(), (dir_ + "/rec.2").c_str()), 0);
  auto owner = MakeLog();
  TSessionLog& log = *owner;
  std::string error;
  ASSERT_TRUE(log.Open({false, "", dir_ + "/rec"}, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/rec"));  // made at Start, not before
  const std::vector<std::string> paths = {dir_ + "/rec", dir_ + "/rec.4", dir_ + "/rec.5"};
  for (const std::string& path : paths) {
    Run(log, {{0, "x"}});
    EXPECT_EQ(log.RecordingPath(), path);
    EXPECT_EQ(ReadFile(path), "glimr-recording 1 size=16x2 baud=9600\n0 78\n");
  }
  EXPECT_EQ(ReadFile(dir_ + "/rec.3"), "older session");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/victim"));
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(log.Failed());
}

// The checks look only: a trace or recording that is there stays as it is until the run opens it.
TEST_F(SessionLog, TheChecksChangeNoFile) {
  std::ofstream(dir_ + "/rec") << "kept";
  std::ofstream(dir_ + "/trace") << "kept";
  auto owner = MakeLog();
  std::string error;
  ASSERT_TRUE(owner->Check({true, dir_ + "/trace", dir_ + "/rec"}, {}, {}, error)) << error;
  EXPECT_EQ(ReadFile(dir_ + "/rec"), "kept");
  EXPECT_EQ(ReadFile(dir_ + "/trace"), "kept");
  EXPECT_FALSE(owner->Check({true, dir_ + "/rec", dir_ + "/rec"}, {}, {}, error));
  EXPECT_NE(error.find("same file"), std::string::npos) << error;
}

TEST_F(SessionLog, UnwritableOutputsAreRefusedOrReportedOnce) {
  std::string error;
  auto bad = MakeLog();
  EXPECT_FALSE(bad->Open({false, "", dir_ + "/missing/rec"}, error));
  EXPECT_EQ(error, "cannot write the recording '" + dir_ + "/missing/rec': No such file or directory");

  auto owner = MakeLog();
  TSessionLog& full = *owner;
  ASSERT_TRUE(full.Open({true, "/dev/full", "/dev/full"}, error)) << error;
  std::vector<std::pair<int, std::string>> blocks;
  for (int i = 0; i < 50; ++i) blocks.push_back({i, std::string(2000, 'x')});
  Run(full, blocks);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0], "cannot write the recording '/dev/full': No space left on device; recording stops");
  EXPECT_EQ(reports_[1], "cannot write the trace '/dev/full': No space left on device; tracing stops");
  EXPECT_GT(full.Log().Lines().size(), 50u);  // the window's lines go on
  EXPECT_TRUE(full.Failed());  // the program ends with status 2
}

TEST(CommandLog, KeepsTheLastTenThousandLines) {
  TCommandLog log;
  for (int i = 0; i < 10005; ++i) log.Add(std::to_string(i));
  EXPECT_EQ(log.Lines().size(), kCommandLogLines);
  EXPECT_EQ(log.Lines().front(), "5");
  EXPECT_EQ(log.Lines().back(), "10004");
  const uint64_t before = log.Revision();
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(log.Text(), "");
  EXPECT_GT(log.Revision(), before);
}

// A window following the log appends only what it has not shown, starts over after a Clear or after more
// new lines than the log keeps, and shows nothing new while paused.
TEST(CommandLogFollower, AppendsOnlyWhatTheWindowHasNotShown) {
  struct Step {
    const char* what;
    std::function<void(TCommandLog&)> change;
    bool changed, reset;
    std::vector<std::string> appended;
  };
  auto add = [](int from, int to) {
    return [=](TCommandLog& log) { for (int i = from; i < to; ++i) log.Add(std::to_string(i)); };
  };
  auto numbers = [](int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back(std::to_string(i));
    return out;
  };
  const int kept = static_cast<int>(kCommandLogLines);
  const Step steps[] = {
      {"first look at an empty log", [](TCommandLog&) {}, true, true, {}},
      {"nothing new", [](TCommandLog&) {}, false, false, {}},
      {"two lines: every line the log has is new", add(0, 2), true, true, {"0", "1"}},
      {"one more", add(2, 3), true, false, {"2"}},
      {"paused: lines come but are not shown", [&](TCommandLog& log) { log.SetPaused(true); add(3, 5)(log); },
       false, false, {}},
      {"resumed: the lines of the pause", [](TCommandLog& log) { log.SetPaused(false); }, true, false, {"3", "4"}},
      {"cleared, then a line", [](TCommandLog& log) { log.Clear(); log.Add("x"); }, true, true, {"x"}},
      {"more than the log keeps", add(0, kept + 1), true, true, numbers(1, kept + 1)},
  };
  TCommandLog log;
  TCommandLogFollower follower;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(log);
    const TCommandLogUpdate update = follower.Take(log);
    EXPECT_EQ(update.changed, step.changed);
    if (!update.changed) continue;
    EXPECT_EQ(update.reset, step.reset);
    std::vector<std::string> appended(log.Lines().begin() + static_cast<std::ptrdiff_t>(update.from),
                                      log.Lines().end());
    EXPECT_EQ(appended, step.appended);
  }
}

}  // namespace
