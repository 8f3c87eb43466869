// glimrw's command line: what each argument list gives, and the reason for each bad one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glimr/version.h"
#include "win/logic/options.h"

namespace {

using TArgs = std::vector<std::string>;

bool Parse(const TArgs& args, TWindowOptions& options, std::string& error) {
  static const char* const kToolkit[] = {"-platform", nullptr};
  std::vector<const char*> argv = {"glimrw"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error, {kToolkit});
}

struct TGoodCase {
  const char* name;
  TArgs args;
  TArgs ports, ptyLinks, listens;
  bool start;
  TArgs toolkit;
};

class GoodOptions : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(GoodOptions, GiveTheirRecord) {
  const TGoodCase& c = GetParam();
  TWindowOptions o;
  std::string error;
  ASSERT_TRUE(Parse(c.args, o, error)) << error;
  EXPECT_EQ(o.ports, c.ports);
  EXPECT_EQ(o.ptyLinks, c.ptyLinks);
  EXPECT_EQ(o.listens, c.listens);
  EXPECT_EQ(o.start, c.start);
  EXPECT_EQ(o.toolkitArguments, c.toolkit);
  EXPECT_EQ(o.Named(), !c.ports.empty() || !c.ptyLinks.empty() || !c.listens.empty());
}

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
INSTANTIATE_TEST_SUITE_P(Window, GoodOptions, ::testing::ValuesIn(kGood),
                         [](const auto& info) { return std::string(info.param.name); });

struct TBadCase {
  const char* name;
  TArgs args;
  const char* reason;
};

class BadOptions : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadOptions, AreRefusedWithAReason) {
  const TBadCase& c = GetParam();
  TWindowOptions o;
  std::string error;
  EXPECT_FALSE(Parse(c.args, o, error));
  EXPECT_EQ(error, c.reason);
}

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
    {"lone_dash", {"-"}, "unexpected argument '-'"},
};
INSTANTIATE_TEST_SUITE_P(Window, BadOptions, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpAndVersion, AreAskedForAndTheHelpNamesEveryOption) {
  TWindowOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"-h", "--version"}, o, error));
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  const std::string usage = WindowUsage("glimrw");
  for (const char* option : {"--port PATH", "--pty[=LINK]", "--listen [ADDR:]PORT", "--start", "--extended",
                             "--outputs N", "--keypad", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(WindowVersionLine(), GLIMR_PRODUCT " " GLIMR_VERSION);
}

TEST(ExtendedOptions, AreRead) {
  TWindowOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--extended", "--outputs=8", "--keypad"}, o, error)) << error;
  EXPECT_TRUE(o.extended);
  EXPECT_EQ(o.outputs, 8);
  EXPECT_TRUE(o.keypad);
  EXPECT_FALSE(o.Named());
}

}  // namespace
