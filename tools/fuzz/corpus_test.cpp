// Replays every file of the fuzz corpus through the intake check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/lcd_state.h"
#include "tools/fuzz/intake_check.h"

namespace {

// Set by main from the command line before the tests run. Left empty, it makes the directory
// assertion fail instead of replaying nothing.
std::filesystem::path CorpusDir;

TEST(FuzzCorpus, EveryFileKeepsTheIntakeInvariants) {
  ASSERT_TRUE(std::filesystem::is_directory(CorpusDir)) << CorpusDir;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t failedAt = 0;
    // EXPECT rather than ASSERT, so one failing file does not hide the others.
    EXPECT_TRUE(CheckIntakeStream(bytes.data(), bytes.size(), &failedAt))
        << entry.path() << " after byte " << failedAt;
    ++files;
  }
  EXPECT_GE(files, 20u);
}

// The check itself must notice a broken invariant, or the corpus replay proves nothing.
TEST(FuzzCorpus, InvariantCheckRejectsBrokenStates) {
  // Byte 0 is 3: 3 % 6 picks 20 x 4, and 3 / 6 is 0, the standard command set.
  const uint8_t stream[] = {3, 'a', 0xFE, 'G', 20, 4};  // 20 x 4, cursor to the last cell
  ASSERT_TRUE(CheckIntakeStream(stream, sizeof stream, nullptr));
  TRxPending pending{};
  ASSERT_TRUE(IntakeInvariantsHold(pending));
  struct TBreak {
    const char* what;
    void (*apply)(TRxPending&);
  };
  // Each entry breaks one rule only: the 12 pending bytes start with the command byte, so just the
  // count is wrong.
  const TBreak breaks[] = {
      {"column 0", [](TRxPending&) { LcdState.cursorCol = 0; }},
      {"column past the edge", [](TRxPending&) { LcdState.cursorCol = 21; }},
      {"row 0", [](TRxPending&) { LcdState.cursorRow = 0; }},
      {"row past the edge", [](TRxPending&) { LcdState.cursorRow = 5; }},
      {"12 bytes pending", [](TRxPending& p) { p.count = 12; p.bytes[0] = 0xFE; }},
      {"text pending", [](TRxPending& p) { p.count = 1; p.bytes[0] = 'a'; }},
  };
  for (const TBreak& b : breaks) {
    // The breaks alter the global LcdState, so the stream is replayed to restore a valid state
    // before each one.
    ASSERT_TRUE(CheckIntakeStream(stream, sizeof stream, nullptr));
    TRxPending p{};
    b.apply(p);
    EXPECT_FALSE(IntakeInvariantsHold(p)) << b.what;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags, so the first argument left is the corpus
  // directory.
  if (argc > 1) CorpusDir = argv[1];
  return RUN_ALL_TESTS();
}
