#include "win/logic/options.h"

#include <cstring>

#include "win/logic/texts.h"

namespace {

// "PORT" or "ADDR:PORT" with PORT 0 to 65535 and ADDR not empty (the link resolves it).
bool ValidListen(const std::string& value) {
  const size_t colon = value.rfind(':');
  const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  if (colon == 0) return false;
  if (port.empty() || port.size() > 5) return false;
  long n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n <= 65535;
}

bool Listed(const char* const* list, const std::string& name) {
  for (; list != nullptr && *list != nullptr; ++list)
    if (name == *list) return true;
  return false;
}

}  // namespace

bool ParseWindowOptions(int argc, const char* const* argv, TWindowOptions& options, std::string& error,
                        const TToolkitOptions& toolkit) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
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
      error = "unexpected argument '" + argument + "'";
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

    if (name == "--start" || name == "--extended" || name == "--keypad") {
      if (inline_) {
        error = name + " takes no value";
        return false;
      }
      (name == "--start" ? options.start : name == "--extended" ? options.extended : options.keypad) = true;
    } else if (name == "--pty") {
      if (!inline_ && hasNext && argv[i + 1][0] != '-') value = argv[++i];
      options.ptyLinks.push_back(value);
    } else if (name == "--port" || name == "--listen" || name == "--outputs") {
      const char* what = name == "--port" ? "PATH" : name == "--listen" ? "[ADDR:]PORT" : "N";
      if (!inline_) {
        if (!hasNext) {
          error = name + " needs " + what;
          return false;
        }
        value = argv[++i];
      }
      if (value.empty()) {
        error = name + " needs " + what;
        return false;
      }
      if (name == "--port") {
        options.ports.push_back(value);
      } else if (name == "--outputs") {
        if (value.size() != 1 || value[0] < '2' || value[0] > '8') {
          error = "bad --outputs '" + value + "': expected a whole number from 2 to 8";
          return false;
        }
        options.outputs = static_cast<uint8_t>(value[0] - '0');
      } else {
        if (!ValidListen(value)) {
          error = "--listen " + value + ": give PORT (0 to 65535) or ADDR:PORT";
          return false;
        }
        options.listens.push_back(value);
      }
    } else {
      error = "unknown option '" + argument + "'";
      return false;
    }
  }
  return true;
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
         "  --start                 Press Start once the window is up.\n"
         "  --extended              Know the extended command set of the later modules (off by default;\n"
         "                          also in the panel's context menu while stopped).\n"
         "  --outputs N             With the extended command set: N numbered outputs, 2 to 8.\n"
         "  --keypad                Show the keypad (also in the panel's context menu).\n"
         "  -h, --help              Show this help.\n"
         "  -v, --version           Show the version.\n";
}

std::string WindowVersionLine() { return std::string(kApplicationTitle) + " " + kVersionText; }
