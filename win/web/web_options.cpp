// What the page's address may say and how a recording's header stands to it, from the C++ side: the
// address's window options are glimrw's own (their names and whether they take a value from its option
// table), and a recording's header is taken over them by the replay's one rule.
#include <emscripten.h>

#include <string>

#include "recording/recording.h"
#include "replay/input.h"
#include "win/logic/options.h"

namespace {

// The window options an address may carry (?size=16x2&baud=9600&zoom=2&extended&keypad ...): those that
// change the panel, the module or the view, not the ports, files or the start.
const char* const kAddressOptions[] = {"--size",    "--baud",   "--zoom",          "--outputs",
                                       "--type-code", "--extended", "--keypad", "--show-backlight"};

std::string Text;

// Whether the address names option ("--size": a line "size").
bool Named(const std::string& names, const char* option) {
  return ("\n" + names + "\n").find("\n" + std::string(option + 2) + "\n") != std::string::npos;
}

}  // namespace

extern "C" {

// {"valued":["size",...],"flags":["extended",...]}: the address's names without the dashes.
EMSCRIPTEN_KEEPALIVE const char* glimr_address_options() {
  std::string valued, flags;
  for (const char* option : kAddressOptions) {
    bool takesValue = false;
    if (!WindowOptionKnown(option, takesValue)) continue;
    std::string& list = takesValue ? valued : flags;
    list += std::string(list.empty() ? "" : ",") + "\"" + (option + 2) + "\"";
  }
  Text = "{\"valued\":[" + valued + "],\"flags\":[" + flags + "]}";
  return Text.c_str();
}

// A recording's header (columns, rows, baud, extended, outputs, type code) over the address, whose names are
// given one a line: what the header sets, as JSON with only the choices taken ({"columns":16,"rows":2,...}).
EMSCRIPTEN_KEEPALIVE const char* glimr_recording_choices(const char* addressNames, int columns, int rows, int baud,
                                                         int extended, int outputs, int typeCode) {
  const std::string names = addressNames;
  TRecordingHeader header;
  header.columns = static_cast<uint8_t>(columns);
  header.rows = static_cast<uint8_t>(rows);
  header.baud = static_cast<uint32_t>(baud);
  header.extended = extended != 0;
  header.outputs = static_cast<uint8_t>(outputs);
  header.typeCode = static_cast<uint8_t>(typeCode);
  const TGivenChoices given = {Named(names, "--size"), Named(names, "--baud"),
                               Named(names, "--extended") || Named(names, "--outputs"), Named(names, "--type-code")};
  TRecordingHeader choices;
  const TGivenChoices taken = TakeRecordingHeader(header, given, choices);
  Text = "{";
  auto add = [](const char* key, unsigned value) {
    Text += std::string(Text.size() > 1 ? "," : "") + "\"" + key + "\":" + std::to_string(value);
  };
  if (taken.size) add("columns", choices.columns), add("rows", choices.rows);
  if (taken.baud) add("baud", choices.baud);
  if (taken.commandSet) add("extended", choices.extended), add("outputs", choices.outputs);
  if (taken.typeCode) add("typeCode", choices.typeCode);
  Text += "}";
  return Text.c_str();
}

}  // extern "C"
