// The options both program families take read alike in both: the same value gives the same setting in
// glimrw's record and in glimr-replay's, and the same bad value the same message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "options/shared_options.h"
#include "tools/replay/replay.h"
#include "win/logic/options.h"

namespace {

struct TSharedCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  const char* error;              // empty: taken
};

const TSharedCase kCases[] = {
    {"size", {"--size", "16x2"}, ""},
    {"size_attached", {"--size=40x4"}, ""},
    {"size_not_offered", {"--size", "20x3"}, "bad --size '20x3': expected 16x2, 16x4, 20x2, 20x4, 40x2 or 40x4"},
    {"size_leading_zero", {"--size=020x4"}, "bad --size '020x4': expected 16x2, 16x4, 20x2, 20x4, 40x2 or 40x4"},
    {"extended", {"--extended"}, ""},
    {"outputs", {"--extended", "--outputs", "8"}, ""},
    {"outputs_low", {"--outputs=1"}, "bad --outputs '1': expected a whole number from 2 to 8"},
    {"outputs_leading_zero", {"--outputs", "02"}, "bad --outputs '02': expected a whole number from 2 to 8"},
    {"type_code", {"--type-code", "0"}, ""},
    {"type_code_top", {"--type-code=255"}, ""},
    {"type_code_over", {"--type-code", "256"}, "bad --type-code '256': expected a whole number from 0 to 255"},
    {"type_code_leading_zero", {"--type-code", "007"}, "bad --type-code '007': expected a whole number from 0 to 255"},
    {"idle_drop", {"--idle-drop", "86400", "--listen", "0"}, ""},
    {"idle_drop_zero", {"--idle-drop=0"}, "bad --idle-drop '0': expected whole seconds from 1 to 86400"},
    {"idle_drop_sign", {"--idle-drop=+5"}, "bad --idle-drop '+5': expected whole seconds from 1 to 86400"},
};

class SharedOptions : public ::testing::TestWithParam<TSharedCase> {};

TEST_P(SharedOptions, ReadAlikeInBothFamilies) {
  const TSharedCase& c = GetParam();
  std::vector<const char*> argv = {"program"};
  for (const std::string& a : c.args) argv.push_back(a.c_str());
  const int argc = static_cast<int>(argv.size());

  TWindowOptions window;
  std::string windowError;
  const bool windowOk = ParseWindowOptions(argc, argv.data(), window, windowError);
  TReplayOptions replay;
  std::string replayError;
  const std::vector<TReplayOption> table = StandardReplayOptions(replay);
  const bool replayOk = ParseReplayCommandLine(argc, argv.data(), table, replay, replayError) == TParseOutcome::Run;

  EXPECT_EQ(windowError, c.error);
  EXPECT_EQ(replayError, c.error);
  ASSERT_EQ(windowOk, *c.error == '\0');
  ASSERT_EQ(replayOk, *c.error == '\0');
  if (!windowOk) return;
  if (window.columns != 0) {  // 0: the window's own default, not asked for
    EXPECT_EQ(window.columns, replay.columns);
    EXPECT_EQ(window.rows, replay.rows);
    EXPECT_TRUE(replay.sizeGiven);
  }
  EXPECT_EQ(window.extended, replay.extended);
  EXPECT_EQ(window.outputs, replay.outputs);
  EXPECT_EQ(window.typeCode, replay.typeCode);
  EXPECT_EQ(window.idleDropSeconds, replay.idleDropSeconds);
}

INSTANTIATE_TEST_SUITE_P(Values, SharedOptions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both usages carry each shared option's name and value name, and its help phrase (laid out by each family).
TEST(SharedOptions, BothHelpTextsTakeTheSharedDefinitions) {
  std::ostringstream replayUsage;
  TReplayOptions replay;
  PrintReplayUsage(replayUsage, "glimr-replay", StandardReplayOptions(replay), "");
  // Each usage with its line breaks and indents made single blanks, as a reader of the phrase sees it.
  auto flat = [](const std::string& text) {
    std::string out;
    for (char ch : text) {
      const bool blank = ch == ' ' || ch == '\n';
      if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : ch;
    }
    return out;
  };
  const std::string window = flat(WindowUsage("glimrw"));
  const std::string replayText = flat(replayUsage.str());
  for (const TSharedOption* option : {&kSizeOption, &kExtendedOption, &kOutputsOption, &kTypeCodeOption, &kIdleDropOption}) {
    const std::string left = std::string(option->name) + (option->valueName ? std::string(" ") + option->valueName : "");
    const std::string phrase = option->help;
    EXPECT_NE(window.find(left + " " + HelpSentence(phrase).substr(0, 1) + phrase.substr(1)), std::string::npos) << left;
    EXPECT_NE(replayText.find(phrase), std::string::npos) << left;
  }
}

}  // namespace
