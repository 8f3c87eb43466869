// glimrw's command line: what each argument list gives, and the reason for each bad one.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "glimr/version.h"
#include "win/logic/options.h"

namespace {

using TArgs = std::vector<std::string>;

// Runs the real parser as a main would: the program name goes in as argv[0] and the case's
// arguments follow. The pointers in argv borrow the strings in args, so they hold only while the
// caller's list is alive and unchanged.
bool Parse(const TArgs& args, TWindowOptions& options, std::string& error) {
  // The toolkit_options case shows the effect: "-platform" is followed by "offscreen", and both
  // reach toolkitArguments instead of "offscreen" being refused as a stray argument.
  static const char* const kToolkit[] = {"-platform", nullptr};
  std::vector<const char*> argv = {"glimrw"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The count includes the program name, and no closing null pointer is added to argv. The parser
  // must therefore stop at the count: for {"--port"} it is 2, and argv[2] may not be read.
  return ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error, {kToolkit});
}

struct TGoodCase {
  const char* name;
  TArgs args;
  // Expected lists in command-line order. In ptyLinks an empty string stands for a --pty without a
  // link, which differs from an empty list, where no --pty was given.
  TArgs ports, ptyLinks, listens;
  bool start;
  TArgs toolkit;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const TGoodCase& c, std::ostream* os) { *os << c.name; }

class GoodOptions : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(GoodOptions, GiveTheirRecord) {
  const TGoodCase& c = GetParam();
  TWindowOptions o;
  std::string error;
  // Stops here on a refusal, with the parser's own reason as the message, so a half-filled record
  // is not compared.
  ASSERT_TRUE(Parse(c.args, o, error)) << error;
  EXPECT_EQ(o.ports, c.ports);
  EXPECT_EQ(o.ptyLinks, c.ptyLinks);
  EXPECT_EQ(o.listens, c.listens);
  EXPECT_EQ(o.start, c.start);
  EXPECT_EQ(o.toolkitArguments, c.toolkit);
  // Named() depends on whether the three lists have entries, not on their text: {"--pty"} gives
  // ptyLinks {""}, one entry, so it is true. --start and toolkit arguments alone leave it false.
  EXPECT_EQ(o.Named(), !c.ports.empty() || !c.ptyLinks.empty() || !c.listens.empty());
}

// The optional link of --pty is taken from the next argument unless that is an option: "--pty
// --start" gives link "" and start true, while "--pty /tmp/x/lcd" takes the path. Repeated options
// add entries in order, so "--pty a --pty" gives {"a", ""}.
const TGoodCase kGood[] = {
    {"nothing", {}, {}, {}, {}, false, {}},
    {"start", {"--start"}, {}, {}, {}, true, {}},
    {"pty", {"--pty"}, {}, {""}, {}, false, {}},
    {"pty_then_option", {"--pty", "--start"}, {}, {""}, {}, true, {}},
    {"pty_with_link", {"--pty=/tmp/x/lcd", "--start"}, {}, {"/tmp/x/lcd"}, {}, true, {}},
    {"pty_blank_link", {"--pty", "/tmp/x/lcd"}, {}, {"/tmp/x/lcd"}, {}, false, {}},
    {"pty_empty_link", {"--pty="}, {}, {""}, {}, false, {}},
    {"two_ptys", {"--pty", "a", "--pty"}, {}, {"a", ""}, {}, false, {}},
    {"two_ports", {"--port", "/dev/pts/7", "--port=/dev/pts/9"}, {"/dev/pts/7", "/dev/pts/9"}, {}, {}, false, {}},
    {"listen", {"--listen", "5000", "--listen", "127.0.0.1:0"}, {}, {}, {"5000", "127.0.0.1:0"}, false, {}},
    {"listen_v6", {"--listen=[::1]:65535"}, {}, {}, {"[::1]:65535"}, false, {}},
    {"toolkit_options", {"-platform", "offscreen", "-reverse", "--pty"}, {}, {""}, {}, false,
     {"-platform", "offscreen", "-reverse"}},
};
// The lambda turns the case name into the last part of the test's name. GoogleTest accepts only
// letters, digits and underscores there and wants each name once, hence names such as
// pty_empty_link.
INSTANTIATE_TEST_SUITE_P(Window, GoodOptions, ::testing::ValuesIn(kGood),
                         [](const auto& info) { return std::string(info.param.name); });

struct TBadCase {
  const char* name;
  TArgs args;
  // The whole message, character for character, so rewording one in the parser means changing its
  // row here too.
  const char* reason;
};

void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.name; }

class BadOptions : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadOptions, AreRefusedWithAReason) {
  const TBadCase& c = GetParam();
  TWindowOptions o;
  std::string error;
  // EXPECT rather than ASSERT, so that the message is still compared when a bad list is accepted.
  EXPECT_FALSE(Parse(c.args, o, error));
  EXPECT_EQ(error, c.reason);
}

// Numbers are tried just outside their ranges (9 for 2 to 8, 256 for 0 to 255, 65536 for a port)
// and in spellings that are refused although the value would fit, such as "02" and "09600". A
// required value is taken even when it begins with a dash: "--listen -1" complains about the value
// -1, not about an unknown option.
const TBadCase kBad[] = {
    {"stray", {"--pty", "--start", "lcd"}, "unexpected argument 'lcd'"},
    {"unknown", {"--zoom-everything"}, "unknown option '--zoom-everything'"},
    {"port_without_path", {"--port"}, "--port needs PATH"},
    {"port_empty", {"--port="}, "--port needs PATH"},
    {"listen_without_port", {"--listen"}, "--listen needs [ADDR:]PORT"},
    {"listen_word", {"--listen", "abc"}, "--listen abc: give PORT (0 to 65535) or ADDR:PORT"},
    {"listen_negative", {"--listen", "-1"}, "--listen -1: give PORT (0 to 65535) or ADDR:PORT"},
    {"listen_too_big", {"--listen=65536"}, "--listen 65536: give PORT (0 to 65535) or ADDR:PORT"},
    {"listen_no_address", {"--listen=:80"}, "--listen :80: give PORT (0 to 65535) or ADDR:PORT"},
    {"start_with_value", {"--start=yes"}, "--start takes no value"},
    {"outputs_nine", {"--outputs", "9"}, "bad --outputs '9': expected a whole number from 2 to 8"},
    {"outputs_two_digits", {"--outputs=02"}, "bad --outputs '02': expected a whole number from 2 to 8"},
    {"outputs_missing", {"--outputs"}, "--outputs needs N"},
    {"type_code_too_big", {"--type-code", "256"}, "bad --type-code '256': expected a whole number from 0 to 255"},
    {"type_code_negative", {"--type-code=-1"}, "bad --type-code '-1': expected a whole number from 0 to 255"},
    {"type_code_hex", {"--type-code=0x56"}, "bad --type-code '0x56': expected a whole number from 0 to 255"},
    {"type_code_missing", {"--type-code"}, "--type-code needs N"},
    {"size_not_offered", {"--size", "20x3"}, "bad --size '20x3': expected 16x2, 16x4, 20x2, 20x4, 40x2 or 40x4"},
    {"size_word", {"--size=big"}, "bad --size 'big': expected 16x2, 16x4, 20x2, 20x4, 40x2 or 40x4"},
    {"size_half", {"--size=20x"}, "bad --size '20x': expected 16x2, 16x4, 20x2, 20x4, 40x2 or 40x4"},
    {"baud_not_offered", {"--baud", "115200"}, "bad --baud '115200': expected 1200, 2400, 4800, 9600 or 19200"},
    {"baud_leading_zero", {"--baud=09600"}, "bad --baud '09600': expected 1200, 2400, 4800, 9600 or 19200"},
    {"zoom_five", {"--zoom", "5"}, "bad --zoom '5': expected 1, 2, 3 or 4"},
    {"zoom_zero", {"--zoom=0"}, "bad --zoom '0': expected 1, 2, 3 or 4"},
    {"zoom_fraction", {"--zoom=1.5"}, "bad --zoom '1.5': expected 1, 2, 3 or 4"},
    {"show_backlight_value", {"--show-backlight=1"}, "--show-backlight takes no value"},
    {"lone_dash", {"-"}, "unexpected argument '-'"},
    {"record_without_file", {"--record"}, "--record needs FILE"},
    {"record_empty", {"--record="}, "--record needs FILE"},
    // A trace FILE only in the attached form: "--trace bug.rec" must not overwrite a recording.
    {"trace_file_as_next_argument", {"--trace", "bug.rec"},
     "unexpected argument 'bug.rec' (--trace takes its FILE only as --trace=FILE)"},
    {"stray_after_other_option", {"--start", "bug.rec"}, "unexpected argument 'bug.rec'"},
};
INSTANTIATE_TEST_SUITE_P(Window, BadOptions, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpAndVersion, AreAskedForAndTheHelpNamesEveryOption) {
  TWindowOptions o;
  std::string error;
  // Both flags are only recorded, and parsing succeeds; acting on them is left to the caller.
  ASSERT_TRUE(Parse({"-h", "--version"}, o, error));
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  const std::string usage = WindowUsage("glimrw");
  // Each text includes the form of the option's value, so the help must show that too and not just
  // the option's name.
  for (const char* option : {"--port PATH", "--pty[=LINK]", "--listen [ADDR:]PORT", "--scan", "--start", "--extended",
                             "--outputs N", "--keypad", "--type-code N", "--size CxR", "--baud N", "--zoom N", "--show-backlight",
                             "--trace[=FILE]", "--record FILE", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The two literals are joined at compile time, so GLIMR_VERSION must be a string literal.
  EXPECT_EQ(WindowVersionLine(), "glimrw " GLIMR_VERSION);
}

// The desktop menu's entry starts the window with a virtual port and a TCP port besides the system's
// serial ports, so that a machine without serial devices gets a window and not "No COM Ports Found.".
TEST(DesktopEntry, OffersAVirtualPortATcpPortAndTheSystemPorts) {
  std::ifstream entry(GLIMR_DESKTOP_ENTRY);
  ASSERT_TRUE(entry) << GLIMR_DESKTOP_ENTRY;
  std::string line, exec;
  // Searching backwards from position 0 can match only at the start of the line, so a "TryExec="
  // line is passed over. The 5 is the length of "Exec=", and if several lines match, the last one
  // counts.
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  // Words are split at white space only. Quotes in the entry are not interpreted, so a quoted
  // argument with a space in it would arrive as two.
  std::istringstream words(exec);
  std::string program;
  words >> program;
  EXPECT_EQ(program, "glimrw");
  TArgs args;
  for (std::string word; words >> word;) args.push_back(word);
  TWindowOptions o;
  std::string error;
  ASSERT_TRUE(Parse(args, o, error)) << error;
  EXPECT_TRUE(o.scan);
  EXPECT_EQ(o.ptyLinks, TArgs{""});
  // Port 0 leaves the choice of a free port to the system, so the menu entry does not depend on a
  // fixed port being unused.
  EXPECT_EQ(o.listens, TArgs{"0"});
  EXPECT_FALSE(o.start);
  // The plain command line keeps the plain scan.
  TWindowOptions plain;
  ASSERT_TRUE(Parse({}, plain, error));
  EXPECT_FALSE(plain.scan || plain.Named());
}

struct TViewCase {
  const char* name;
  TArgs args;
  // Zero in columns, rows or baud means that the option was not given; zoom has no such value and
  // is 1 by default.
  uint8_t columns, rows;
  uint32_t baud;
  int zoom;
  bool showBacklight;
};

void PrintTo(const TViewCase& c, std::ostream* os) { *os << c.name; }

class ViewOptions : public ::testing::TestWithParam<TViewCase> {};

TEST_P(ViewOptions, PreselectAndZoom) {
  const TViewCase& c = GetParam();
  TWindowOptions o;
  std::string error;
  ASSERT_TRUE(Parse(c.args, o, error)) << error;
  EXPECT_EQ(o.columns, c.columns);
  EXPECT_EQ(o.rows, c.rows);
  EXPECT_EQ(o.baud, c.baud);
  EXPECT_EQ(o.zoom, c.zoom);
  EXPECT_EQ(o.showBacklight, c.showBacklight);
}

// --size sets columns and rows together and accepts a capital X: "40X4" gives 40 and 4. An option
// leaves the others at their defaults, so "--baud 1200" keeps the size at 0 by 0.
const TViewCase kView[] = {
    {"defaults", {}, 0, 0, 0, 1, false},
    {"size_16x2", {"--size", "16x2"}, 16, 2, 0, 1, false},
    {"size_upper_x", {"--size=40X4"}, 40, 4, 0, 1, false},
    {"baud", {"--baud", "1200"}, 0, 0, 1200, 1, false},
    {"all", {"--size=20x2", "--baud=9600", "--zoom", "3", "--show-backlight"}, 20, 2, 9600, 3, true},
    {"zoom_four", {"--zoom=4"}, 0, 0, 0, 4, false},
};
INSTANTIATE_TEST_SUITE_P(Window, ViewOptions, ::testing::ValuesIn(kView),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExtendedOptions, AreRead) {
  TWindowOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--extended", "--outputs=8", "--keypad"}, o, error)) << error;
  EXPECT_TRUE(o.extended);
  EXPECT_EQ(o.outputs, 8);
  EXPECT_TRUE(o.keypad);
  // The extended set and the keypad name no port, so a command line with these alone does not
  // count as naming one.
  EXPECT_FALSE(o.Named());
}

TEST(TypeCodeOption, IsReadWithTheModulesOwnCodeByDefault) {
  // Without the option the code is 5. Zero is a valid code of its own, so it cannot double as a
  // mark for "not given"; 0 and 255 are the two ends of the range. The pair type is spelled out
  // because a braced list in a range loop needs elements of one known type.
  for (const auto& [args, code] : {std::pair<TArgs, int>{{}, 5}, std::pair<TArgs, int>{{"--type-code", "0"}, 0},
                                   std::pair<TArgs, int>{{"--type-code=86"}, 86},
                                   std::pair<TArgs, int>{{"--type-code", "255"}, 255}}) {
    TWindowOptions o;
    std::string error;
    ASSERT_TRUE(Parse(args, o, error)) << error;
    EXPECT_EQ(o.typeCode, code);
  }
}

TEST(ExtendedOptions, OutputsWithoutTheExtendedSetAreWarnedAbout) {
  for (const auto& [args, warned] : {std::pair<TArgs, bool>{{"--outputs", "4"}, true},
                                     std::pair<TArgs, bool>{{"--outputs", "4", "--extended"}, false},
                                     std::pair<TArgs, bool>{{"--extended"}, false}}) {
    TWindowOptions o;
    std::string error;
    ASSERT_TRUE(Parse(args, o, error)) << error;
    // The warnings are worked out from the finished record, after a parse that succeeded, so the
    // order of --outputs and --extended does not matter.
    const std::vector<std::string> warnings = WindowOptionWarnings(o);
    // Must stop the test on a wrong count, since warnings[0] is read next. The printed number of
    // arguments (2, 3 or 1) tells which case failed.
    ASSERT_EQ(warnings.size(), warned ? 1u : 0u) << args.size();
    if (warned) {
      // Compares only the beginning of the text; what follows it may change freely.
      EXPECT_EQ(warnings[0].rfind("--outputs takes effect only with the extended command set", 0), 0u);
    }
  }
}

TEST(SessionOptions, TraceTakesAFileOnlyAttached) {
  struct TCase {
    TArgs args;
    bool trace;
    std::string traceFile, recordFile;
  };
  // A bare --trace and "--trace=-" give the same record: trace on and an empty traceFile. In
  // "--trace --record t.rec" the file belongs to --record, and --record alone leaves trace off.
  for (const TCase& c : {TCase{{"--trace"}, true, "", ""}, TCase{{"--trace", "--start"}, true, "", ""},
                         TCase{{"--trace=t.log"}, true, "t.log", ""}, TCase{{"--trace=-"}, true, "", ""},
                         TCase{{"--trace", "--record", "t.rec"}, true, "", "t.rec"},
                         TCase{{"--record", "s.rec", "--trace"}, true, "", "s.rec"},
                         TCase{{"--record=s.rec"}, false, "", "s.rec"}}) {
    TWindowOptions o;
    std::string error;
    ASSERT_TRUE(Parse(c.args, o, error)) << error;
    EXPECT_EQ(o.trace, c.trace);
    EXPECT_EQ(o.traceFile, c.traceFile);
    EXPECT_EQ(o.recordFile, c.recordFile);
    EXPECT_FALSE(o.Named());
  }
}

}  // namespace
