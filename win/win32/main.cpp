// glimrw.exe: the window program on Windows. Finds its ports, shows the window, runs until it is
// closed.
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "files/quote.h"
#include "win/logic/link_port.h"
#include "win/logic/options.h"
#include "win/logic/panel_view.h"
#include "win/logic/startup.h"
#include "win/logic/texts.h"
#include "win/win32/com_link.h"
#include "win/win32/form.h"
#include "win/win32/report_view.h"
#include "win/win32/tcp_link.h"
#include "win/win32/util.h"

namespace {

constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 16;
// For tests: the form wrapped in the reporting view (TWin32Window below).
constexpr const char* kTestReportSwitch = "-test-report";
// For tests: opens the Command log through the panel menu's command once the window shows.
constexpr const char* kTestCommandLogSwitch = "-test-command-log";

// Standard output or error as the program was started: inherited handles, else the console of
// the parent process (a GUI program has none of its own). Null when there is neither.
HANDLE ConsoleHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN) return h;
  static bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  if (!attached) return nullptr;
  h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Text for the user: on the console when there is one, else in a message box.
void Tell(const std::string& text, bool error) {
  HANDLE h = ConsoleHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (h) {
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    return;
  }
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(kApplicationTitle).c_str(), MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv && i < count; ++i) {
    args.push_back(Narrow(argv[i]));
  }
  if (argv) LocalFree(argv);
  return args;
}

// "COM" in any case and 1..256 as every number is read (no leading zero); 0 when the text is no such name.
int ComPortOption(const std::string& text) {
  if (text.size() < 4) return 0;
  for (int i = 0; i < 3; ++i) {
    if ((text[i] & ~0x20) != "COM"[i]) return 0;
  }
  uint64_t n = 0;
  return ParseWholeNumber(text.substr(3), 256, n) && n >= 1 ? static_cast<int>(n) : 0;
}

// The shared help text as it reads on Windows: COM ports, no virtual port.
std::string WindowsUsage() {
  const std::string shared = WindowUsage("glimrw");
  std::string out;
  bool skipping = false;
  for (size_t at = 0; at < shared.size();) {
    const size_t end = shared.find('\n', at);
    std::string line = shared.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    at = end == std::string::npos ? shared.size() : end + 1;
    const bool continuation = line.rfind("                          ", 0) == 0;
    if (!continuation) skipping = line.rfind("  --pty", 0) == 0;
    if (skipping) continue;
    if (line.rfind("Without port options", 0) == 0) {
      line = "Without port options COM1 to COM16 are tried and those that open are listed; naming ports replaces that.\n";
    } else if (line.rfind("  --port PATH", 0) == 0) {
      line = "  --port COMn             Offer the serial port COMn; repeatable.\n";
    }
    out += line;
  }
  return out;
}

// The shared command line, with what Windows cannot offer refused: a virtual port (Windows has no
// pseudo-terminals; a null-modem pair driver gives the same) and toolkit options. The one
// single-dash argument taken is the test switch.
bool ReadOptions(TWindowOptions& options, std::vector<int>& ports, bool& testReport, bool& testCommandLog,
                 std::string& error) {
  const std::vector<std::string> args = Arguments();
  std::vector<const char*> argv{"glimrw"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  if (!ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error)) return false;
  if (!options.ptyLinks.empty()) {
    error = "--pty is not available on Windows: use a COM port of a null-modem pair driver, or --listen";
    return false;
  }
  for (const std::string& a : options.toolkitArguments) {
    if (a == kTestReportSwitch) {
      testReport = true;
    } else if (a == kTestCommandLogSwitch) {
      testCommandLog = true;
    } else {
      error = "unknown option " + Quoted(a);
      return false;
    }
  }
  for (const std::string& p : options.ports) {
    const int n = ComPortOption(p);
    if (n == 0) {
      error = "bad port " + Quoted(p) + ": expected COMn";
      return false;
    }
    ports.push_back(n);
  }
  return true;
}

std::unique_ptr<TSerialLink> ComPort(int n) { return std::make_unique<TLinkPort>(std::make_unique<TComPortLink>(n)); }

// Standard output or error only: nothing when the program has no console.
void ToConsole(DWORD which, const std::string& text) {
  if (HANDLE h = ConsoleHandle(which)) {
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  }
}

// The named links: the COM ports, then the listeners.
TSerialLinks NamedLinks(const std::vector<int>& ports, const TWindowOptions& options,
                        std::vector<std::string>& announcements, std::vector<std::string>& errors) {
  TSerialLinks links;
  for (int n : ports) links.push_back(ComPort(n));
  std::string error;
  for (const std::string& address : options.listens) {
    auto link = TTcpListenLink::Create(address, &error);
    if (!link) {
      errors.push_back(error);
      return {};
    }
    announcements.push_back("listening: " + link->Name());
    links.push_back(std::make_unique<TLinkPort>(std::move(link)));
  }
  return links;
}

class TWin32Window : public TStartupWindow {
 public:
  // For tests: the form is wrapped in the reporting view (report_view.h), which prints the layout as the
  // real controls report it, then what the window shows as it changes.
  bool Create(TSerialLinks links, bool testReport, bool testCommandLog) {
    testCommandLog_ = testCommandLog;
    if (testReport)
      reporter_ = std::make_unique<TReportingView>(form_, [](const std::string& line) { Tell(line, false); });
    if (!form_.Create(std::move(links), reporter_.get())) return false;
    if (reporter_) reporter_->Watch(form_.Logic());
    return true;
  }
  TWindowLogic& Logic() override { return form_.Logic(); }
  void AttachSessionLog(TSessionLog& log) override {
    form_.Logic().SetSessionObserver(&log);
    form_.SetCommandLog(&log.Log(), reporter_.get());
  }
  void Show() override {
    form_.Show();
    if (reporter_) Tell(reporter_->DescribeLayout() + "layout-end\n", false);
  }
  void PressStart() override { form_.PressStart(); }
  void Run() override {
    if (reporter_) reporter_->EventDone();
    if (testCommandLog_) form_.Logic().PanelMenuCommand(TPanelCommand::CommandLog);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!form_.TakeShortcut(message) && !IsDialogMessageW(form_.Handle(), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (reporter_) reporter_->EventDone();
    }
    WSACleanup();
  }

 private:
  TForm1 form_;
  std::unique_ptr<TReportingView> reporter_;
  bool testCommandLog_ = false;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<int> ports;
  bool testReport = false;
  bool testCommandLog = false;
  TWindowStartup startup;
  startup.say = [](const std::string& text) { Tell(text, false); };
  startup.complain = [](const std::string& text) { Tell(text, true); };
  startup.announce = [](const std::string& text) { ToConsole(STD_OUTPUT_HANDLE, text); };
  startup.warn = [](const std::string& text) { ToConsole(STD_ERROR_HANDLE, text); };
  startup.parse = [&](TWindowOptions& options, std::string& error) {
    return ReadOptions(options, ports, testReport, testCommandLog, error);
  };
  startup.usage = WindowsUsage;
  // COM ports are no files: neither output can be one.
  startup.portsAreFiles = false;
  startup.namedLinks = [&ports](const TWindowOptions& options, std::vector<std::string>& announcements,
                                std::vector<std::string>& errors) {
    return NamedLinks(ports, options, announcements, errors);
  };
  startup.scannedLinks = [] {
    TSerialLinks links;
    for (int n = kFirstComPort; n <= kLastComPort; ++n) links.push_back(ComPort(n));
    return links;
  };
  startup.makeWindow = [&](TSerialLinks links, std::string& error) -> std::unique_ptr<TStartupWindow> {
    auto window = std::make_unique<TWin32Window>();
    if (window->Create(std::move(links), testReport, testCommandLog)) return window;
    error = "the window could not be made";
    return nullptr;
  };
  TWindowOptions options;
  int status = 0;
  if (!ReadWindowCommandLine(startup, options, status)) return status;

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  return RunWindowStartup(startup, options);
}
