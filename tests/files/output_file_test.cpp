// The output files: a whole file replaced only once complete (a failed write leaves the old one and no
// stray file), FIFOs without a reader said rather than waited for, numbered files never overwritten, the
// same-file refusals, and the quoting of outside text in messages. The cases that need another user (links
// and files of someone else in a shared folder) are in check_safety.py, run as root and as nobody.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/quote.h"

namespace {

// Gives each test a new, empty directory and removes it with its contents afterwards. Because
// nothing else writes there, Entries can show whether the code under test left a temporary file
// behind.
class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/glimr-files-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the caller goes on.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::string dir_;
};

TEST_F(OutputFile, ReplacesAWholeFileKeepingItsMode) {
  Write(Path("out"), "old contents");
  // chmod is not filtered by the umask, so the mode is exactly 0640. A file newly created under
  // the common umask 022 would usually get 0644, which tells a kept mode from a default one.
  chmod(Path("out").c_str(), 0640);
  std::string error;
  ASSERT_TRUE(WriteOutputFile(Path("out"), "new", 3, error)) << error;
  EXPECT_EQ(Read(Path("out")), "new");
  struct stat st {};
  ASSERT_EQ(stat(Path("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), 1u);  // no temporary file left beside it
}

// A write that fails half-way (here: the file size limit) leaves the old file whole and no new one.
TEST_F(OutputFile, AFailedWriteLeavesTheOldFileAndNoOther) {
  struct TCase {
    const char* name;
    bool existing;
  };
  for (const TCase& c : {TCase{"over an existing file", true}, TCase{"where nothing stood", false}}) {
    SCOPED_TRACE(c.name);
    // Clears what the round before left; removing a file that is not there is no error, so the
    // first round passes here too.
    std::filesystem::remove(Path("out"));
    if (c.existing) Write(Path("out"), "old contents");
    const std::string big(64 * 1024, 'x');
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process at the size limit. Ignored, it lets the write fail with
    // EFBIG, the "File too large" expected below.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The 65536 bytes run into the limit after 4096, so part of the data can be written before the
    // failure. Only the soft limit is lowered, since an unprivileged process can raise that again
    // up to the hard one.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = WriteOutputFile(Path("out"), big.data(), big.size(), error);
    // The limit and the signal action hold for the whole process, so both are put back before any
    // expectation can report or return.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::exists(Path("out")), c.existing);
    if (c.existing) {
      EXPECT_EQ(Read(Path("out")), "old contents");
    }
    EXPECT_EQ(Entries(), c.existing ? 1u : 0u);
  }
}

TEST_F(OutputFile, RefusesWhatIsNoFileToWrite) {
  mkdir(Path("folder").c_str(), 0755);
  struct TCase {
    std::string path;
    const char* reason;
  };
  const TCase cases[] = {
      {Path("folder"), ": a folder"},
      {Path("missing/out"), "No such file or directory"},
      {Path("folder/"), ": not a file name"},
      {"", ": not a file name"},
  };
  // The path check, the whole-file writer and the growing file must all refuse the same paths; the
  // reason is compared for the check alone.
  for (const TCase& c : cases) {
    std::string error;
    EXPECT_FALSE(CheckOutputPath(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    error.clear();
    EXPECT_FALSE(WriteOutputFile(c.path, "x", 1, error)) << c.path;
    TGrowingFile growing;
    EXPECT_FALSE(growing.Open(c.path, error)) << c.path;
  }
}

// A FIFO nobody reads: said at once, never waited for; one with a reader is written into.
TEST_F(OutputFile, AFifoWithoutAReaderIsSaidAndNotWaitedFor) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(WriteOutputFile(Path("fifo"), "x", 1, error));
  EXPECT_NE(error.find("no program reads"), std::string::npos) << error;
  TGrowingFile growing;
  EXPECT_FALSE(growing.Open(Path("fifo"), error));
  // A plain blocking open would hang the test before this line; the bound catches a wait that
  // gives up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // Without O_NONBLOCK this open would block until a writer came, and the writer is this same
  // thread. The three bytes then fit in the pipe's buffer, so the write can finish before they are
  // read.
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(WriteOutputFile(Path("fifo"), "abc", 3, error)) << error;
  // Zero-filled and longer than the text, so "abc" is terminated for the string comparison.
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  EXPECT_STREQ(got, "abc");
  close(reader);
  struct stat st {};
  ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // written into, not replaced
}

TEST_F(OutputFile, NumberedFilesTakeTheNextFreeNumber) {
  Write(Path("rec.2"), "older session");
  // The link's target does not exist, so a test that follows links would call number 3 free, and
  // writing there would create "elsewhere". Starting at 2, the search passes the file and the link
  // and ends at 4.
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("rec.3").c_str()), 0);  // a link is taken too
  TGrowingFile file;
  std::string path, error;
  unsigned number = 0;
  ASSERT_TRUE(OpenNumberedOutput(file, Path("rec"), 2, path, number, error)) << error;
  EXPECT_EQ(number, 4u);
  EXPECT_EQ(path, Path("rec.4"));
  std::fputs("new", file.File());
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(Read(Path("rec.2")), "older session");
  EXPECT_FALSE(std::filesystem::exists(Path("elsewhere")));
  EXPECT_EQ(Read(Path("rec.4")), "new");
}

TEST_F(OutputFile, AGrowingFileReplacesOnlyARegularFileOrWritesIntoADevice) {
  // The old text is the longer one, so any part of it left behind the new text would show in the
  // comparison.
  Write(Path("trace"), "old trace, longer than the new one");
  TGrowingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(Path("trace"), error)) << error;
  std::fputs("new", file.File());
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(Read(Path("trace")), "new");
  // The same object is opened again once closed, this time on a device.
  ASSERT_TRUE(file.Open("/dev/null", error)) << error;
  ASSERT_TRUE(file.Close());
}

TEST_F(OutputFile, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  Write(Path("in.rec"), "glimr-recording 1\n");
  ASSERT_EQ(symlink(Path("in.rec").c_str(), Path("link.rec").c_str()), 0);
  // Each TNamedFile pairs a path with the words that messages use for it, which is why the
  // expected reasons contain "the input" or "the recording".
  struct TCase {
    const char* name;
    std::vector<TNamedFile> inputs;
    std::vector<TNamedFile> outputs;
    const char* reason;  // nullptr: accepted
  };
  // The cases reach one file by a link, by "/./" and by "//". Where the file is not made yet there
  // is no inode to compare, so the two spellings must be matched another way. /dev/null may be
  // named twice although both are one file.
  const TCase cases[] = {
      {"output is the input", {{Path("in.rec"), "the input"}}, {{Path("in.rec"), "--png"}}, "is the input"},
      {"through a link", {{Path("in.rec"), "the input"}}, {{Path("link.rec"), "--png"}}, "is the input"},
      {"by another spelling", {{Path("in.rec"), "the input"}}, {{dir_ + "/./in.rec", "--png"}}, "is the input"},
      {"two outputs, one file not made yet",
       {},
       {{Path("new"), "the recording"}, {dir_ + "//new", "the trace"}},
       "is the same file as the recording"},
      {"two outputs on one existing file", {}, {{Path("in.rec"), "--png"}, {Path("link.rec"), "--vga-png"}}, "same file"},
      {"distinct files", {{Path("in.rec"), "the input"}}, {{Path("a.png"), "--png"}, {Path("b.png"), "--vga-png"}}, nullptr},
      {"two outputs on /dev/null", {}, {{"/dev/null", "--png"}, {"/dev/null", "--vga-png"}}, nullptr},
  };
  for (const TCase& c : cases) {
    std::string error;
    const bool ok = CheckDistinctFiles(c.inputs, c.outputs, error);
    EXPECT_EQ(ok, c.reason == nullptr) << c.name << ": " << error;
    if (c.reason) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
  }
}

// Standard input redirected from a file is that file.
TEST_F(OutputFile, StandardInputFromAFileIsThatFile) {
  Write(Path("in.rec"), "x");
  // Keeps the real standard input so that it can be put back before the expectations; the tests
  // after this one share the descriptor.
  const int saved = dup(STDIN_FILENO);
  const int fd = open(Path("in.rec").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, STDIN_FILENO);
  close(fd);
  std::string error;
  // "-" stands for standard input and spells no path, so the match has to come from the file open
  // on descriptor 0.
  const bool ok = CheckDistinctFiles({{"-", "the input"}}, {{Path("in.rec"), "--png"}}, error);
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("is standard input"), std::string::npos) << error;
}

TEST(Quote, OutsideTextCannotDriveTheTerminal) {
  struct TCase {
    const char* name;
    std::string text;
    std::string quoted;
  };
  // The text with a NUL is built with its length, 4, because a plain literal would end at the NUL.
  // A text of exactly kQuotedLimit characters is shown whole; the dots appear once something is
  // cut.
  const TCase cases[] = {
      {"plain", "bug.rec", "'bug.rec'"},
      {"escape and bell", "a\x1b]0;title\x07z", "'a\\x1B]0;title\\x07z'"},
      {"nul and line end", std::string("a\0b\n", 4), "'a\\x00b\\x0A'"},
      {"upper half", "caf\xc3\xa9", "'caf\\xC3\\xA9'"},
      {"exactly the limit", std::string(kQuotedLimit, 'a'), "'" + std::string(kQuotedLimit, 'a') + "'"},
      {"long", std::string(131072, 'a'), "'" + std::string(kQuotedLimit, 'a') + "...'"},
      {"long and escaped", std::string(1000, '\xff'), "'" + [] {
         // The limit counts characters shown, not bytes read: each \xFF takes four, so a quarter
         // of kQuotedLimit bytes fit.
         std::string shown;
         for (size_t i = 0; i < kQuotedLimit / 4; ++i) shown += "\\xFF";
         return shown;
       }() + "...'"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted) << c.name;
  const uint8_t bytes[] = {'"', '\\', 'x'};
  // The third argument names further characters to escape: the quote becomes \x22 and the
  // backslash \x5C, while x stays as it is.
  EXPECT_EQ(EscapedBytes(bytes, 3, "\"\\"), "\\x22\\x5Cx");
}

}  // namespace
