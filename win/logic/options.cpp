/*
 * Turns the glimrw command line into a TWindowOptions record and prints the matching help from the
 * same table. Each row of kRules holds an option's name, the way it takes a value, the function
 * that checks and stores that value, and its help text. ParseWindowOptions finds the row, settles
 * where the value comes from, then lets the row's function store it or refuse it with a reason.
 * WindowOptionKnown and WindowUsage read the same rows, so a new row is parsed, recognised and
 * documented at once. Only -h and -v stand outside the table.
 */
#include "win/logic/options.h"

#include <iterator>

#include "core/choices.h"
#include "core/decimal.h"
#include "files/quote.h"
#include "options/shared_options.h"
#include "links/listen_address.h"
#include "win/logic/texts.h"

namespace {


// The listener's grammar; whether ADDR is an address is for the link to say when it is made.
bool ValidListen(const std::string& value) {
  // The split address is thrown away: only the form is tested here, and the option keeps the text
  // as typed.
  TListenAddress address;
  return SplitListenAddress(value, address);
}

// Walks up to the null that ends the list, so a list without one would be read past its end. A
// null list holds no names.
bool Listed(const char* const* list, const std::string& name) {
  for (; list != nullptr && *list != nullptr; ++list)
    if (name == *list) return true;
  return false;
}

// Optional: "--pty", "--pty=LINK" or "--pty LINK" (a next argument that does not start with a dash).
// Attached: the value only as "--trace=FILE"; a next argument is never taken, so "--trace bug.rec" is
// refused instead of overwriting bug.rec (the usual rule for an optional value).
enum class TValue { None, Required, Optional, Attached };

// One long option: its value, what it does with it (false, with error set, for a bad value), and its help:
// a sentence of its own, or the definition both program families share (with what the window adds).
struct TOptionRule {
  const char* name;
  TValue value;
  // Null only for TValue::None. The other kinds need it, since the error and usage texts append it
  // to a std::string.
  const char* valueName;
  // Called once the parser has settled the value: empty for None, possibly empty for Optional and
  // Attached, never empty for Required.
  bool (*take)(const std::string& value, TWindowOptions& options, std::string& error);
  const char* help;
  bool repeatable = false;  // may be given more than once (the ports)
  // Set through Shared() only. The help field then holds just the window's addition, which
  // WindowUsage joins to the shared text.
  const TSharedOption* shared = nullptr;
};

// A rule for an option both families take: its name, value name and help from the shared definition.
constexpr TOptionRule Shared(const TSharedOption& option, bool (*take)(const std::string&, TWindowOptions&, std::string&),
                             const char* addition = "") {
  // The value name decides the kind: with one the option is Required, without one it is None. The
  // rule keeps the address of option, so the definition must live as long as the table.
  return {option.name, option.valueName ? TValue::Required : TValue::None, option.valueName, take, addition, false,
          &option};
}

// Built at compile time into static storage, because kRules keeps a bare pointer to its text. Each
// Append starts where the one before ended. The speeds come from kLineSpeedList, which the --baud
// error quotes too.
constexpr TChoiceText kBaudHelp = [] {
  TChoiceText t{};
  size_t at = choice_text::Append(t, 0, "Preselect the speed: ");
  at = choice_text::Append(t, at, kLineSpeedList.text);
  choice_text::Append(t, at, ".");
  return t;
}();

// The order of the rows is the order of the help text. The functions capture nothing, which lets
// them convert to plain function pointers.
const TOptionRule kRules[] = {
    {"--port", TValue::Required, "PATH",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.ports.push_back(v);
       return true;
     },
     "Offer the serial device PATH (a tty or pseudo-terminal); repeatable.", true},
    {"--pty", TValue::Optional, "LINK",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       // An empty value is stored as well, so that every --pty counts as one port, with or without
       // a link.
       o.ptyLinks.push_back(v);
       return true;
     },
     "Offer a virtual port: a pseudo-terminal whose slave path is listed and printed on stdout; with LINK "
     "(--pty=LINK or --pty LINK) also reachable through the symbolic link LINK.",
     true},
    {"--listen", TValue::Required, "[ADDR:]PORT",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       if (!ValidListen(v)) {
         error = "--listen " + EscapedText(v) + ": give PORT (0 to 65535) or ADDR:PORT";
         return false;
       }
       o.listens.push_back(v);
       return true;
     },
     "Offer a TCP listener on ADDR:PORT (127.0.0.1 when only PORT is given; 0 picks a free port), one host at a "
     "time; repeatable.",
     true},
    {"--scan", TValue::None, nullptr, [](const std::string&, TWindowOptions& o, std::string&) { return o.scan = true; },
     "List the system's serial ports too when ports are named."},
    Shared(kIdleDropOption,
           [](const std::string& v, TWindowOptions& o, std::string& error) {
             return TakeIdleDropValue(v, o.idleDropSeconds, error);
           }),
    {"--start", TValue::None, nullptr, [](const std::string&, TWindowOptions& o, std::string&) { return o.start = true; },
     "Press Start once the window is up."},
    Shared(
        kExtendedOption, [](const std::string&, TWindowOptions& o, std::string&) { return o.extended = true; },
        "; also in the panel's context menu while stopped"),
    Shared(kOutputsOption,
           [](const std::string& v, TWindowOptions& o, std::string& error) {
             return TakeOutputsValue(v, o.outputs, error);
           }),
    {"--keypad", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.keypad = true; },
     "Show the keypad (also in the panel's context menu)."},
    Shared(kTypeCodeOption,
           [](const std::string& v, TWindowOptions& o, std::string& error) {
             return TakeTypeCodeValue(v, o.typeCode, error);
           }),
    Shared(
        kSizeOption,
        [](const std::string& v, TWindowOptions& o, std::string& error) {
          // Parsed into a local first, so a refused size leaves columns and rows as they were.
          TGeometry g{};
          if (!TakeSizeValue(v, g, error)) return false;
          o.columns = g.columns;
          o.rows = g.rows;
          return true;
        },
        ", preselected in the window"),
    {"--baud", TValue::Required, "N",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       // The limit UINT32_MAX keeps the casts below from cutting the number. A well-formed number
       // that is not in the speed list has a negative index and is refused with the same message
       // as malformed text.
       if (!ParseWholeNumber(v, UINT32_MAX, n) || LineSpeedIndex(static_cast<uint32_t>(n)) < 0) {
         error = "bad --baud " + Quoted(v) + ": expected " + kLineSpeedList.text;
         return false;
       }
       o.baud = static_cast<uint32_t>(n);
       return true;
     },
     kBaudHelp.text},
    {"--zoom", TValue::Required, "N",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       // The limit 4 is kMaxZoom of win/logic/panel_view.h written out, here and in the two texts;
       // all of them have to change together. Zero passes the parse and is caught by n < 1.
       if (!ParseWholeNumber(v, 4, n) || n < 1) {
         error = "bad --zoom " + Quoted(v) + ": expected 1, 2, 3 or 4";
         return false;
       }
       o.zoom = static_cast<int>(n);
       return true;
     },
     "Show every panel pixel as an N x N block, N from 1 to 4 (also Ctrl+Plus and Ctrl+Minus, and the panel's "
     "context menu)."},
    {"--show-backlight", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.showBacklight = true; },
     "Draw the glass darker while the host has the backlight off (also in the panel's context menu)."},
    {"--trace", TValue::Attached, "FILE",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.traceFile = v == "-" ? std::string() : v;  // "-": standard output, as without FILE
       // The value of the assignment, true, is also the result: these options cannot fail.
       return o.trace = true;
     },
     "Write one decoded line per run of text or command as the bytes arrive, with warnings for what host software "
     "gets wrong (stdout, or FILE; FILE only as --trace=FILE, '-' for stdout)."},
    {"--record", TValue::Required, "FILE",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.recordFile = v;
       return true;
     },
     "Record every block received while running, with its time, in FILE (later runs in FILE.2, FILE.3, ...), for "
     "glimr-replay and glimr-play."},
};

}  // namespace

// Goes through the arguments once, left to right, and stores as it goes: on false, options already
// holds whatever came before the bad argument. Nothing is reset first, so the caller passes a
// fresh record.
bool ParseWindowOptions(int argc, const char* const* argv, TWindowOptions& options, std::string& error,
                        const TToolkitOptions& toolkit) {
  const TOptionRule* previous = nullptr;  // an Attached option just before: named in a stray argument's reason
  // One flag per row of kRules, at the same index.
  bool given[std::size(kRules)] = {};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // The hint lives for exactly one argument: it is taken over here and cleared, and only an
    // Attached option without "=" sets it again. "--trace bug.rec" thus gets the hint, "--trace
    // --start bug.rec" does not.
    const TOptionRule* before = previous;
    previous = nullptr;
    const bool hasNext = i + 1 < argc;
    // Parsing goes on after help or version, so a bad argument further on still fails the whole
    // line. Both short forms are caught before the single-dash branch, which would hand them to
    // the toolkit.
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "-v" || argument == "--version") {
      options.version = true;
      continue;
    }
    // Catches the empty argument and a lone "-" as well as plain words, so argument[1] can be read
    // below.
    if (argument.size() < 2 || argument[0] != '-') {
      error = "unexpected argument " + Quoted(argument);
      if (before)
        error += std::string(" (") + before->name + " takes its " + before->valueName + " only as " + before->name +
                 "=" + before->valueName + ")";
      return false;
    }
    if (argument[1] != '-') {
      options.toolkitArguments.push_back(argument);
      // The value goes along even if it starts with a dash. When it is missing, the option is
      // passed on alone and the toolkit has to deal with it.
      if (Listed(toolkit.withValue, argument) && hasNext) options.toolkitArguments.push_back(argv[++i]);
      continue;
    }
    // Only the first "=" splits: "--record=a=b" gives the name "--record" and the value "a=b".
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool inline_ = equals != std::string::npos;
    std::string value = inline_ ? argument.substr(equals + 1) : std::string();

    const TOptionRule* rule = nullptr;
    for (const TOptionRule& r : kRules)
      if (name == r.name) rule = &r;
    if (rule == nullptr) {
      error = "unknown option " + Quoted(argument);
      return false;
    }
    // One value each, except the ports: a second one would silently win over the first.
    if (rule->value != TValue::None && !rule->repeatable) {
      // The rule's distance from the start of the table is its index. Options without a value skip
      // this check, since repeating --start changes nothing.
      bool& seen = given[rule - kRules];
      if (seen) {
        error = name + " given twice: it takes one value";
        return false;
      }
      seen = true;
    }
    switch (rule->value) {
      case TValue::None:
        if (inline_) {
          error = name + " takes no value";
          return false;
        }
        break;
      case TValue::Optional:
        // "--pty --start" is a virtual port without a link.
        if (!inline_ && hasNext && argv[i + 1][0] != '-') value = argv[++i];
        break;
      case TValue::Attached:
        if (!inline_) previous = rule;
        break;
      case TValue::Required:
        // The next argument is taken whatever it looks like: in "--record --start" the file is
        // named "--start". With "=" the next argument is left alone, so "--record=" is refused as
        // empty.
        if (!inline_ && hasNext) value = argv[++i];
        if (value.empty()) {
          error = name + " needs " + rule->valueName;
          return false;
        }
        break;
    }
    // The row's function has the last word: it has filled error when it returns false.
    if (!rule->take(value, options, error)) return false;
  }
  return true;
}

// Takes the name with its dashes and without "=VALUE". takesValue is written only when the name is
// found, and it is true for --pty and --trace too, whose values may be left out. -h and -v are not
// known here.
bool WindowOptionKnown(const std::string& name, bool& takesValue) {
  for (const TOptionRule& rule : kRules) {
    if (name != rule.name) continue;
    takesValue = rule.value != TValue::None;
    return true;
  }
  return false;
}

std::vector<std::string> WindowOptionWarnings(const TWindowOptions& options) {
  std::vector<std::string> warnings;
  // The outputs are numbered only in the extended set, which the context menu can still turn on.
  if (options.outputs != 0 && !options.extended)
    warnings.push_back("--outputs takes effect only with the extended command set (--extended, or the context "
                       "menu item \"Extended commands\")");
  return warnings;
}

std::string WindowUsage(const std::string& program) {
  std::string usage = "Usage: " + program + " [options]\n"
                      "Emulates a serial-attached character LCD module in a window.\n"
                      "Without port options the serial devices of the system are listed; naming ports replaces that.\n"
                      "\n"
                      "Options:\n";
  for (const TOptionRule& rule : kRules) {
    // The left column shows how the value may be given: "--port PATH" when it is required,
    // "--trace[=FILE]" when it can be left out.
    std::string left = rule.name;
    if (rule.value == TValue::Required) left += std::string(" ") + rule.valueName;
    if (rule.value == TValue::Optional || rule.value == TValue::Attached) left += std::string("[=") + rule.valueName + "]";
    // 26 is also the column where the text of the two hand-padded lines below begins; changing one
    // means changing the other.
    usage += HelpItem(left, rule.shared ? HelpSentence(rule.shared->help + std::string(rule.help)) : rule.help, 26, 110);
  }
  return usage + "  -h, --help              Show this help.\n"
                 "  -v, --version           Show the program's name and version.\n";
}

std::string WindowVersionLine() { return GLIMR_VERSION_LINE("glimrw"); }
