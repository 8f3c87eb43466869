// The recording format: what the writer writes is read back block for block, raw streams are told apart
// from recordings, and a malformed recording is refused with the line that is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "recording/recording.h"

namespace {

// Gives each test an empty temporary file of its own. Write replaces its contents and Read returns
// them unparsed, so a test can check the writer and the reader separately against plain text.
class RecordingFile : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkstemp puts the chosen name in place of the X characters.
    char name[] = "/tmp/glimr-recording-XXXXXX";
    const int fd = mkstemp(name);
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with an empty
    // path.
    ASSERT_GE(fd, 0);
    // Only the name is needed; the file stays and is opened again by its path.
    close(fd);
    path_ = name;
  }
  // Also runs when an ASSERT ended the test early, so the file does not stay behind.
  void TearDown() override { std::remove(path_.c_str()); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and a
  // reader opened next sees the whole text.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string path_;
};

TEST_F(RecordingFile, WrittenBlocksReadBackWithTheirTimesAndHeader) {
  const std::vector<uint8_t> first = {'H', 'i', 0xFE, 0x47};
  // Includes 00 and FF, the two ends of the byte range.
  const std::vector<uint8_t> second = {0x05, 0x02, 0x00, 0xFF};
  std::string error;
  {
    // The writer has a scope of its own, so it is closed and gone before the file is read.
    TRecordingWriter writer;
    ASSERT_TRUE(writer.Open(path_, {16, 2, 9600}, error)) << error;
    ASSERT_TRUE(writer.WriteBlock(0, first.data(), first.size(), error));
    ASSERT_TRUE(writer.WriteBlock(1250, second.data(), second.size(), error));
    ASSERT_TRUE(writer.Close(error)) << error;
  }
  EXPECT_EQ(Read(), "glimr-recording 1 size=16x2 baud=9600\n0 48 69 FE 47\n1250 05 02 00 FF\n");

  TStreamInput input;
  ASSERT_TRUE(input.Open(path_, error)) << error;
  ASSERT_TRUE(input.IsRecording());
  EXPECT_EQ(input.Header().columns, 16);
  EXPECT_EQ(input.Header().rows, 2);
  EXPECT_EQ(input.Header().baud, 9600u);
  TInputBlock block;
  ASSERT_TRUE(input.Next(block, error));
  EXPECT_EQ(block.timeMs, 0u);
  EXPECT_EQ(block.bytes, first);
  ASSERT_TRUE(input.Next(block, error));
  EXPECT_EQ(block.timeMs, 1250u);
  EXPECT_EQ(block.bytes, second);
  // Next returns false both at the end and on an error; only the empty error text tells that this
  // is the end.
  EXPECT_FALSE(input.Next(block, error));
  EXPECT_EQ(error, "");
}

// A new host is a line of its own, read back as a block without bytes; a mark with no block before it (the
// first host's arrival, a TCP host that went and the next that came) is written once or not at all.
TEST_F(RecordingFile, HostChangesAreMarkedWhereTheyMatter) {
  const std::vector<uint8_t> half = {0xFE, 0x47, 0x05};
  const std::vector<uint8_t> text = {'A', 'B'};
  std::string error;
  {
    TRecordingWriter writer;
    ASSERT_TRUE(writer.Open(path_, {20, 4, 19200}, error)) << error;
    // Comes before any block, so nothing is written for it.
    ASSERT_TRUE(writer.WriteHostChange(10, error));
    ASSERT_TRUE(writer.WriteBlock(2095, half.data(), half.size(), error));
    ASSERT_TRUE(writer.WriteHostChange(2500, error));
    // No block came since the mark at 2500, so this one is left out and the earlier time stands.
    ASSERT_TRUE(writer.WriteHostChange(2600, error));
    ASSERT_TRUE(writer.WriteBlock(3095, text.data(), text.size(), error));
    ASSERT_TRUE(writer.Close(error)) << error;
  }
  EXPECT_EQ(Read(), "glimr-recording 1 size=20x4 baud=19200\n2095 FE 47 05\n2500 host\n3095 41 42\n");

  TStreamInput input;
  ASSERT_TRUE(input.Open(path_, error)) << error;
  std::vector<std::pair<uint64_t, bool>> got;
  TInputBlock block;
  // The same block is used for every call, so this also checks that Next clears the mark and the
  // bytes left from the call before.
  while (input.Next(block, error)) {
    got.emplace_back(block.timeMs, block.hostChange);
    EXPECT_EQ(block.bytes.empty(), block.hostChange);
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, bool>>{{2095, false}, {2500, true}, {3095, false}}));
}

// A run in the extended set says so in the header, so that a replay takes the same set; a run in the
// standard set keeps the header it always had.
TEST_F(RecordingFile, TheCommandSetOfTheRunIsInTheHeader) {
  // Covers the extended set with and without numbered outputs, and the standard set.
  for (const TRecordingHeader& header : {TRecordingHeader{16, 2, 9600, true, 3}, TRecordingHeader{16, 2, 9600, true, 0},
                                         TRecordingHeader{16, 2, 9600, false, 0}}) {
    std::string error;
    {
      TRecordingWriter writer;
      ASSERT_TRUE(writer.Open(path_, header, error)) << error;
      // Closed without a block: the header alone is a complete recording.
      ASSERT_TRUE(writer.Close(error)) << error;
    }
    // The outputs field is written only when the count is not 0. The text can say 3 outright
    // because just one of the headers has outputs.
    const std::string set = !header.extended ? "" : header.outputs ? " set=extended outputs=3" : " set=extended";
    EXPECT_EQ(Read(), "glimr-recording 1 size=16x2 baud=9600" + set + "\n");
    TStreamInput input;
    ASSERT_TRUE(input.Open(path_, error)) << error;
    EXPECT_EQ(input.Header().extended, header.extended);
    EXPECT_EQ(input.Header().outputs, header.outputs);
  }
}

// The type code of a run answered with another code is in the header too; the module's own 5 is not written.
TEST_F(RecordingFile, ATypeCodeOtherThanTheModulesOwnIsInTheHeader) {
  // Tries both ends of the byte range beside 5. For 5 the field is absent, yet the code must read
  // back as 5, so the reader has to supply it.
  for (const auto& [code, field] : {std::pair<uint8_t, const char*>{5, ""}, std::pair<uint8_t, const char*>{0, " type=0"},
                                    std::pair<uint8_t, const char*>{255, " type=255"}}) {
    TRecordingHeader header;
    header.extended = true;
    header.typeCode = code;
    std::string error;
    {
      TRecordingWriter writer;
      ASSERT_TRUE(writer.Open(path_, header, error)) << error;
      ASSERT_TRUE(writer.Close(error)) << error;
    }
    // Size and baud were not set above, so the 20x4 and 19200 here are the defaults of
    // TRecordingHeader.
    EXPECT_EQ(Read(), std::string("glimr-recording 1 size=20x4 baud=19200 set=extended") + field + "\n");
    TStreamInput input;
    ASSERT_TRUE(input.Open(path_, error)) << error;
    EXPECT_EQ(input.Header().typeCode, code);
  }
}

TEST_F(RecordingFile, PeopleMayAddCommentsBlankLinesAndLowerCaseHex) {
  // Packs the liberties into one text: an unknown header field, a comment, a blank line, lower
  // case hex, a CR LF line end and a last line without any.
  Write("glimr-recording 1 size=40x4 baud=19200 note=later\n# typed by hand\n\n5 fe 58\r\n7 41");
  std::string error;
  TStreamInput input;
  ASSERT_TRUE(input.Open(path_, error)) << error;
  EXPECT_EQ(input.Header().columns, 40);
  TInputBlock block;
  ASSERT_TRUE(input.Next(block, error)) << error;
  EXPECT_EQ(block.bytes, (std::vector<uint8_t>{0xFE, 0x58}));
  ASSERT_TRUE(input.Next(block, error)) << error;  // a last line without its line end
  EXPECT_EQ(block.timeMs, 7u);
  EXPECT_EQ(block.bytes, (std::vector<uint8_t>{0x41}));
  EXPECT_FALSE(input.Next(block, error));
}

TEST_F(RecordingFile, RawStreamsAreBytesWhateverTheyHold) {
  // The first two come close to the header without being it. The third literal is split so that
  // the 7 is not read as part of the hex escape. An empty file counts as a raw stream without
  // bytes.
  for (const std::string& raw : {std::string("glimr-recording"), std::string("glimr-recordings 1"),
                                 std::string("\xFE" "7hello"), std::string()}) {
    Write(raw);
    std::string error;
    TStreamInput input;
    ASSERT_TRUE(input.Open(path_, error)) << error;
    EXPECT_FALSE(input.IsRecording()) << raw;
    // Collects over all blocks, so the test does not depend on how the reader divides a raw
    // stream.
    std::string got;
    TInputBlock block;
    while (input.Next(block, error)) got.append(block.bytes.begin(), block.bytes.end());
    EXPECT_EQ(got, raw);
    EXPECT_EQ(error, "");
  }
}

TEST_F(RecordingFile, RawOnRequestEvenWithAHeader) {
  const std::string text = "glimr-recording 1 size=16x2 baud=9600\n0 41\n";
  Write(text);
  std::string error;
  TStreamInput input;
  // The last argument switches off the recognition of the header, so the header line itself
  // arrives as bytes.
  ASSERT_TRUE(input.Open(path_, error, false));
  EXPECT_FALSE(input.IsRecording());
  TInputBlock block;
  ASSERT_TRUE(input.Next(block, error));
  EXPECT_EQ(std::string(block.bytes.begin(), block.bytes.end()), text);
}

struct TBadRecording {
  const char* name;
  const char* text;
  // The part of the message after the quoted path, which is known only when the test runs.
  const char* error;
};

// RecordingFile is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadRecording : public RecordingFile, public testing::WithParamInterface<TBadRecording> {};

TEST_P(BadRecording, RefusedWithTheLine) {
  Write(GetParam().text);
  std::string error;
  TStreamInput input;
  TInputBlock block;
  // Some rows have a wrong header and others a wrong later line, so the refusal may come from Open
  // or from Next. A recording that is accepted to its end leaves the error empty and fails the
  // comparison below.
  if (input.Open(path_, error)) {
    while (input.Next(block, error)) {
    }
  }
  EXPECT_EQ(error, std::string("'") + path_ + "' " + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadRecording,
    testing::Values(
        TBadRecording{"version", "glimr-recording 2 size=20x4\n", "line 1: a recording of format version '2'; this program reads version 1"},
        TBadRecording{"size", "glimr-recording 1 size=20x3\n", "line 1: bad size '20x3' in the header: expected 16, 20 or 40 columns by 2 or 4 rows"},
        TBadRecording{"baud", "glimr-recording 1 baud=fast\n", "line 1: bad baud 'fast' in the header"},
        TBadRecording{"set", "glimr-recording 1 set=later\n", "line 1: bad set 'later' in the header: expected extended or standard"},
        TBadRecording{"outputs", "glimr-recording 1 set=extended outputs=9\n", "line 1: bad outputs '9' in the header: expected 2 to 8"},
        TBadRecording{"type", "glimr-recording 1 type=256\n", "line 1: bad type '256' in the header: expected 0 to 255"},
        TBadRecording{"time_not_a_number", "glimr-recording 1\nsoon 41\n", "line 2: expected the milliseconds since Start, found 'soon'"},
        TBadRecording{"time_backwards", "glimr-recording 1\n10 41\n# x\n9 42\n", "line 4: time 9 ms is before the previous block's 10 ms"},
        TBadRecording{"odd_hex", "glimr-recording 1\n0 4\n", "line 2: '4' is not a byte in hex (two digits)"},
        TBadRecording{"not_hex", "glimr-recording 1\n0 4G\n", "line 2: '4G' is not a byte in hex (two digits)"},
        TBadRecording{"host_with_bytes", "glimr-recording 1\n0 41\n5 host 42\n", "line 3: a host line holds nothing after 'host'"},
        TBadRecording{"host_backwards", "glimr-recording 1\n10 41\n9 host\n", "line 3: time 9 ms is before the previous block's 10 ms"}),
    [](const testing::TestParamInfo<TBadRecording>& info) { return std::string(info.param.name); });

// On Linux /dev/full opens normally, but writing to it fails for lack of space. With buffering the
// failure may show only in a later WriteBlock or in Close, so the test accepts it from any of the
// calls.
TEST(RecordingWriter, AFullDiskIsReported) {
  TRecordingWriter writer;
  std::string error;
  // At three characters a byte, each block makes about 12 kB of text, so the four together are far
  // more than a small buffer holds.
  const std::vector<uint8_t> block(4096, 0x41);
  bool ok = writer.Open("/dev/full", {20, 4, 19200}, error);
  // Stops at the first failure, so error still holds the message of the call that failed.
  for (int i = 0; ok && i < 4; ++i) ok = writer.WriteBlock(static_cast<uint64_t>(i), block.data(), block.size(), error);
  if (ok) ok = writer.Close(error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "cannot write the recording '/dev/full': No space left on device");
}

}  // namespace
