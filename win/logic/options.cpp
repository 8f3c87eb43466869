#include "win/logic/options.h"

#include <iterator>

#include "core/choices.h"
#include "core/decimal.h"
#include "files/quote.h"
#include "links/listen_address.h"
#include "win/logic/texts.h"

namespace {


// The listener's grammar; whether ADDR is an address is for the link to say when it is made.
bool ValidListen(const std::string& value) {
  TListenAddress address;
  return SplitListenAddress(value, address);
}

bool Listed(const char* const* list, const std::string& name) {
  for (; list != nullptr && *list != nullptr; ++list)
    if (name == *list) return true;
  return false;
}

// Optional: "--pty", "--pty=LINK" or "--pty LINK" (a next argument that does not start with a dash).
// Attached: the value only as "--trace=FILE"; a next argument is never taken, so "--trace bug.rec" is
// refused instead of overwriting bug.rec (the usual rule for an optional value).
enum class TValue { None, Required, Optional, Attached };

// One long option: its value, and what it does with it (false, with error set, for a bad value).
struct TOptionRule {
  const char* name;
  TValue value;
  const char* valueName;
  bool (*take)(const std::string& value, TWindowOptions& options, std::string& error);
  bool repeatable = false;  // may be given more than once (the ports)
};

const TOptionRule kRules[] = {
    {"--port", TValue::Required, "PATH",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.ports.push_back(v);
       return true;
     },
     true},
    {"--pty", TValue::Optional, "LINK",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.ptyLinks.push_back(v);
       return true;
     },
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
     true},
    {"--scan", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.scan = true; }},
    {"--idle-drop", TValue::Required, "SECONDS",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       if (!ParseWholeNumber(v, 86400, n) || n < 1) {
         error = "bad --idle-drop " + Quoted(v) + ": expected whole seconds from 1 to 86400";
         return false;
       }
       o.idleDropSeconds = static_cast<uint32_t>(n);
       return true;
     }},
    {"--start", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.start = true; }},
    {"--extended", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.extended = true; }},
    {"--keypad", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.keypad = true; }},
    {"--outputs", TValue::Required, "N",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       if (!ParseWholeNumber(v, 8, n) || n < 2) {
         error = "bad --outputs " + Quoted(v) + ": expected a whole number from 2 to 8";
         return false;
       }
       o.outputs = static_cast<uint8_t>(n);
       return true;
     }},
    {"--type-code", TValue::Required, "N",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       if (!ParseWholeNumber(v, 255, n)) {
         error = "bad --type-code " + Quoted(v) + ": expected a whole number from 0 to 255";
         return false;
       }
       o.typeCode = static_cast<uint8_t>(n);
       return true;
     }},
    {"--size", TValue::Required, "CxR",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       TGeometry g{};
       if (!ParseGeometry(v.c_str(), g)) {
         error = "bad --size " + Quoted(v) + ": expected " + kGeometryList.text;
         return false;
       }
       o.columns = g.columns;
       o.rows = g.rows;
       return true;
     }},
    {"--baud", TValue::Required, "N",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       if (!ParseWholeNumber(v, UINT32_MAX, n) || LineSpeedIndex(static_cast<uint32_t>(n)) < 0) {
         error = "bad --baud " + Quoted(v) + ": expected " + kLineSpeedList.text;
         return false;
       }
       o.baud = static_cast<uint32_t>(n);
       return true;
     }},
    {"--zoom", TValue::Required, "N",
     [](const std::string& v, TWindowOptions& o, std::string& error) {
       uint64_t n = 0;
       if (!ParseWholeNumber(v, 4, n) || n < 1) {
         error = "bad --zoom " + Quoted(v) + ": expected 1, 2, 3 or 4";
         return false;
       }
       o.zoom = static_cast<int>(n);
       return true;
     }},
    {"--show-backlight", TValue::None, nullptr,
     [](const std::string&, TWindowOptions& o, std::string&) { return o.showBacklight = true; }},
    {"--trace", TValue::Attached, "FILE",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.traceFile = v == "-" ? std::string() : v;  // "-": standard output, as without FILE
       return o.trace = true;
     }},
    {"--record", TValue::Required, "FILE",
     [](const std::string& v, TWindowOptions& o, std::string&) {
       o.recordFile = v;
       return true;
     }},
};

}  // namespace

bool ParseWindowOptions(int argc, const char* const* argv, TWindowOptions& options, std::string& error,
                        const TToolkitOptions& toolkit) {
  const TOptionRule* previous = nullptr;  // an Attached option just before: named in a stray argument's reason
  bool given[std::size(kRules)] = {};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const TOptionRule* before = previous;
    previous = nullptr;
    const bool hasNext = i + 1 < argc;
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "-v" || argument == "--version") {
      options.version = true;
      continue;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      error = "unexpected argument " + Quoted(argument);
      if (before)
        error += std::string(" (") + before->name + " takes its " + before->valueName + " only as " + before->name +
                 "=" + before->valueName + ")";
      return false;
    }
    if (argument[1] != '-') {
      options.toolkitArguments.push_back(argument);
      if (Listed(toolkit.withValue, argument) && hasNext) options.toolkitArguments.push_back(argv[++i]);
      continue;
    }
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
        if (!inline_ && hasNext) value = argv[++i];
        if (value.empty()) {
          error = name + " needs " + rule->valueName;
          return false;
        }
        break;
    }
    if (!rule->take(value, options, error)) return false;
  }
  return true;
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
  return "Usage: " + program + " [options]\n"
         "Emulates a serial-attached character LCD module in a window.\n"
         "Without port options the serial devices of the system are listed; naming ports replaces that.\n"
         "\n"
         "Options:\n"
         "  --port PATH             Offer the serial device PATH (a tty or pseudo-terminal); repeatable.\n"
         "  --pty[=LINK]            Offer a virtual port: a pseudo-terminal whose slave path is listed and\n"
         "                          printed on stdout; with LINK (--pty=LINK or --pty LINK) also reachable\n"
         "                          through the symbolic link LINK.\n"
         "  --listen [ADDR:]PORT    Offer a TCP listener on ADDR:PORT (127.0.0.1 when only PORT is given;\n"
         "                          0 picks a free port), one host at a time; repeatable.\n"
         "  --scan                  List the system's serial ports too when ports are named.\n"
         "  --idle-drop SECONDS     Close a TCP host's connection when it has sent nothing for SECONDS, so\n"
         "                          an idle client cannot hold the only place (off by default).\n"
         "  --start                 Press Start once the window is up.\n"
         "  --extended              Know the extended command set of the later modules (off by default;\n"
         "                          also in the panel's context menu while stopped).\n"
         "  --outputs N             With the extended command set: N numbered outputs, 2 to 8.\n"
         "  --keypad                Show the keypad (also in the panel's context menu).\n"
         "  --type-code N           Answer the type query (FE 37) with N, 0 to 255, for a host that checks\n"
         "                          for a later model (default 5).\n"
         "  --size CxR              Preselect the columns and rows: " + kGeometryList.text + ".\n"
         "  --baud N                Preselect the speed: " + kLineSpeedList.text + ".\n"
         "  --zoom N                Show every panel pixel as an N x N block, N from 1 to 4 (also Ctrl+Plus\n"
         "                          and Ctrl+Minus, and the panel's context menu).\n"
         "  --show-backlight        Draw the glass darker while the host has the backlight off (also in the\n"
         "                          panel's context menu).\n"
         "  --trace[=FILE]          Write one decoded line per run of text or command as the bytes arrive,\n"
         "                          with warnings for what host software gets wrong (stdout, or FILE;\n"
         "                          FILE only as --trace=FILE, '-' for stdout).\n"
         "  --record FILE           Record every block received while running, with its time, in FILE\n"
         "                          (later runs in FILE.2, FILE.3, ...), for glimr-replay and glimr-play.\n"
         "  -h, --help              Show this help.\n"
         "  -v, --version           Show the program's name and version.\n";
}

std::string WindowVersionLine() { return GLIMR_VERSION_LINE("glimrw"); }
