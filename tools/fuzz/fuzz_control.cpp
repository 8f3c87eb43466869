// libFuzzer target on the control mode's protocol (built by scripts/fuzz.sh with clang): any bytes as
// standard input, every command run (hex, keys, numbers, patterns, waits on a clock that jumps past each
// deadline), with no host and pictures that are refused, and a line limit of kFuzzLongestLine bytes so
// that lines beyond it are cheap to reach. Checked: the greeting, then exactly one answer per
// command line (blank lines none, nothing after quit), each "OK", "OK ..." or "ERR ..." in printable text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/lcd_state.h"
#include "tools/replay/control.h"

namespace {

constexpr size_t kFuzzLongestLine = 5000;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %.300s\n", what, detail.c_str());
  std::abort();
}

bool Printable(const std::string& text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return true;
}

// The answers a correct control mode gives to input: one per line that holds more than blanks, up to
// and with the first quit. Written from the protocol's description, not from its code.
size_t ExpectedAnswers(const std::string& input) {
  size_t answers = 1;  // the greeting
  size_t begin = 0;
  while (begin < input.size()) {
    size_t end = input.find('\n', begin);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(begin, end - begin);
    begin = end + 1;
    if (line.size() > kFuzzLongestLine) {
      ++answers;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    ++answers;
    const size_t last = line.find_last_not_of(" \t");
    if (line.compare(first, last + 1 - first, "quit") == 0) break;
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitModule();
    return true;
  }();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  TReplayOptions options;
  options.control = true;
  options.extended = size > 0 && (data[0] & 1);  // held keys, the extended commands
  const std::vector<TControlPicture> pictures = {
      {"png",
       [](const std::string&, std::string& error) {
         error = "'x': not written by the fuzz target";
         return false;
       }},
      {"vga-png", nullptr, "not drawn by the fuzz target"}};
  uint64_t now = 0;
  std::vector<std::string> answers;
  TControl control("glimr-fuzz", options, TReplayHooks{}, pictures,
                   [&answers](const std::string& line) {
                     answers.push_back(line);
                     return true;
                   },
                   [&now] { return now; }, kFuzzLongestLine);
  std::string error, warning;
  if (!control.Start(error, warning)) Fail("start", error);
  control.Greet();
  // In blocks, as standard input is read: a line may be cut anywhere (the block size from the last byte).
  const size_t block = size > 0 ? 1 + data[size - 1] * size_t{263} : 1;
  for (size_t at = 0; at < input.size(); at += block)
    control.Take(input.data() + at, std::min(block, input.size() - at));
  control.EndOfInput();
  int sleepMs = 0;
  for (int steps = 0; control.Step(sleepMs); ++steps) {
    if (steps > 1000000) Fail("steps", "the session does not end");
    now += 3600001;  // no host: nothing changes while a wait sleeps
  }
  if (control.OutputFailed()) Fail("output", "an answer failed");

  const size_t expected = ExpectedAnswers(input);
  if (answers.size() != expected)
    Fail("answers", std::to_string(answers.size()) + " answers for " + std::to_string(expected));
  for (const std::string& line : answers) {
    if (!Printable(line)) Fail("unprintable answer", line);
    if (line != "OK" && line.rfind("OK ", 0) != 0 && line.rfind("ERR ", 0) != 0) Fail("answer form", line);
  }
  return 0;
}
