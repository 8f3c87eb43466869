// glimrw.exe: the window program on Windows. Finds its ports, shows the window, runs until it is
// closed.
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/lcd_state.h"
#include "files/quote.h"
#include "win/logic/link_port.h"
#include "win/logic/options.h"
#include "win/logic/panel_view.h"
#include "win/logic/session_log.h"
#include "win/logic/texts.h"
#include "win/win32/com_link.h"
#include "win/win32/form.h"
#include "win/win32/report_view.h"
#include "win/win32/tcp_link.h"
#include "win/win32/util.h"

namespace {

constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 16;
// For tests: the form is wrapped in the reporting view (report_view.h), which prints the layout as the
// real controls report it, then what the window shows as it changes.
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

// "COM" and 1..256 in any case; 0 when the text is no such name.
int ComPortOption(const std::string& text) {
  if (text.size() < 4 || text.size() > 6) return 0;
  for (int i = 0; i < 3; ++i) {
    if ((text[i] & ~0x20) != "COM"[i]) return 0;
  }
  int n = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n >= 1 && n <= 256 ? n : 0;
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

std::unique_ptr<TSerialLink> ComPort(int n, const TWindowOptions& options) {
  auto link = std::make_unique<TComPortLink>(n);
  link->SetIdleDropMs(static_cast<int>(options.idleDropSeconds * 1000));
  return std::make_unique<TLinkPort>(std::move(link));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TWindowOptions options;
  std::vector<int> ports;
  bool testReport = false;
  bool testCommandLog = false;
  std::string error;
  if (!ReadOptions(options, ports, testReport, testCommandLog, error)) {
    Tell("glimrw: " + error + " (see --help)\n", true);
    return 2;
  }
  if (options.help) {
    Tell(WindowsUsage(), false);
    return 0;
  }
  if (options.version) {
    Tell(WindowVersionLine() + "\n", false);
    return 0;
  }

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  InitModule();

  // The trace and the recording are checked before any port is made, so that a path that cannot be written is
  // a bad option (exit 2), not a dialog; the trace is made once the listeners are there, before they are
  // announced, and each recording at its Start, so that a refused start leaves both files as they were.
  TSessionLog sessionLog([](const std::string& report) { Tell("glimrw: " + report + "\n", true); });
  if (!sessionLog.Check({options.trace, options.traceFile, options.recordFile}, {}, {}, error)) {
    Tell("glimrw: " + error + "\n", true);
    return 2;
  }

  TSerialLinks candidates;
  std::string announcements;
  for (int n : ports) candidates.push_back(ComPort(n, options));
  for (const std::string& address : options.listens) {
    auto link = TTcpListenLink::Create(address, &error);
    if (!link) {
      Tell("glimrw: " + error + "\n", true);
      return 2;
    }
    link->SetIdleDropMs(static_cast<int>(options.idleDropSeconds * 1000));
    announcements += "listening: " + link->Name() + "\n";
    candidates.push_back(std::make_unique<TLinkPort>(std::move(link)));
  }
  if (!options.Named() || options.scan) {
    for (int n = kFirstComPort; n <= kLastComPort; ++n) {
      // A port named with --port as well is listed once.
      if (std::find(ports.begin(), ports.end(), n) == ports.end()) candidates.push_back(ComPort(n, options));
    }
  }
  if (!sessionLog.Open(error)) {
    Tell("glimrw: " + error + "\n", true);
    return 2;
  }
  if (!announcements.empty()) {
    if (HANDLE out = ConsoleHandle(STD_OUTPUT_HANDLE)) {
      DWORD n = 0;
      WriteFile(out, announcements.data(), static_cast<DWORD>(announcements.size()), &n, nullptr);
    }
  }

  TForm1 form;
  // The tests' view around the form: the logic talks to it, it passes everything on and reports.
  std::unique_ptr<TReportingView> reporter;
  if (testReport) reporter = std::make_unique<TReportingView>(form, [](const std::string& line) { Tell(line, false); });
  if (!form.Create(std::move(candidates), reporter.get())) {
    Tell("glimrw: the window could not be made\n", true);
    return 2;
  }
  if (reporter) reporter->Watch(form.Logic());
  form.Logic().SetExtendedOptions(options.extended, options.outputs, options.keypad);
  form.Logic().SetViewOptions(options);
  // Always decoded: the Command log window may be opened at any time.
  form.Logic().SetSessionObserver(&sessionLog);
  form.SetCommandLog(&sessionLog.Log(), reporter.get());
  if (!form.Logic().FormCreate()) return 0;
  form.Show();
  if (reporter) Tell(reporter->DescribeLayout() + "layout-end\n", false);
  if (options.start) form.PressStart();
  if (reporter) reporter->EventDone();
  if (testCommandLog) form.Logic().PanelMenuCommand(TPanelCommand::CommandLog);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!form.TakeShortcut(message) && !IsDialogMessageW(form.Handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (reporter) reporter->EventDone();
  }
  WSACleanup();
  // A trace or recording that could not be written all through is a failed output.
  sessionLog.Close();
  return sessionLog.Failed() ? 2 : 0;
}
