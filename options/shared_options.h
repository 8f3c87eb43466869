// The options both program families take: glimrw (glimrw.exe, the web page's address) and glimr-replay
// (glimr-replay-vga). Each is defined once here, its name, value name, help text and the check of its
// value with the message a bad value gets; each family's option table takes these and says only where the
// value goes and how its help is laid out.
#pragma once
#include <cstdint>
#include <string>

#include "core/choices.h"

struct TSharedOption {
  const char* name;       // "--outputs"
  const char* valueName;  // "N"; null for a flag
  const char* help;       // a phrase, lower case, without a final stop: glimr-replay prints it as it is
};

namespace shared_option_text {
// "the panel's columns and rows: 16x2, ... or 40x4 (default 20x4)", from the choices' own table.
constexpr TChoiceText SizeHelp() {
  TChoiceText t{};
  size_t at = choice_text::Append(t, 0, "the panel's columns and rows: ");
  at = choice_text::Append(t, at, kGeometryList.text);
  at = choice_text::Append(t, at, " (default ");
  at = choice_text::AppendGeometry(t, at, kDefaultGeometry);
  choice_text::Append(t, at, ")");
  return t;
}
inline constexpr TChoiceText kSizeHelp = SizeHelp();
}  // namespace shared_option_text

// Constant: the families' tables may be built from them at any time of the start.
inline constexpr TSharedOption kSizeOption = {"--size", "CxR", shared_option_text::kSizeHelp.text};
inline constexpr TSharedOption kExtendedOption = {"--extended", nullptr,
                                                  "the extended command set of the later modules (off by default)"};
inline constexpr TSharedOption kOutputsOption = {
    "--outputs", "N", "with the extended command set: N numbered outputs, 2 to 8 (FE 56 n / FE 57 n)"};
inline constexpr TSharedOption kTypeCodeOption = {
    "--type-code", "N", "what the type query FE 37 answers, 0 to 255 (default 5), for a host that checks for a later model"};
inline constexpr TSharedOption kIdleDropOption = {
    "--idle-drop", "SECONDS",
    "take a host that has sent nothing for SECONDS, 1 to 86400, as gone (default: never): a TCP host's connection is "
    "closed, so that an idle client cannot hold the only place; on a serial device (glimrw) the next byte is a new "
    "host's"};

// The checks of the values: true with the value taken, or false with error set ("bad --outputs '02':
// expected a whole number from 2 to 8") and the value left as it was.
bool TakeSizeValue(const std::string& value, TGeometry& geometry, std::string& error);
bool TakeOutputsValue(const std::string& value, uint8_t& outputs, std::string& error);
bool TakeTypeCodeValue(const std::string& value, uint8_t& typeCode, std::string& error);
bool TakeIdleDropValue(const std::string& value, uint32_t& seconds, std::string& error);

// A help phrase as a sentence: its first letter upper case and a final stop (glimrw's help).
std::string HelpSentence(const std::string& phrase);
// One option of a help text: "  " and left, the text from column on, broken between words so that no line
// is longer than width (0: one line whatever its length), each further line indented to column.
std::string HelpItem(const std::string& left, const std::string& text, size_t column, size_t width);
