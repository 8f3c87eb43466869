// glimrw.exe: the window program on Windows. Finds its ports, shows the window, runs until it is
// closed.
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "files/quote.h"
#include "win/logic/link_port.h"
#include "win/logic/options.h"
#include "win/logic/panel_view.h"
#include "win/logic/startup.h"
#include "win/logic/windows_options.h"
#include "win/logic/texts.h"
#include "win/win32/com_link.h"
#include "win/win32/form.h"
#include "win/win32/report_view.h"
#include "win/win32/tcp_link.h"
#include "win/win32/util.h"

namespace {

constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 16;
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

std::unique_ptr<TSerialLink> ComPort(int n, const TWindowOptions& options) {
  auto link = std::make_unique<TComPortLink>(n);
  link->SetIdleDropMs(static_cast<int>(options.idleDropSeconds * 1000));
  return std::make_unique<TLinkPort>(std::move(link));
}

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
  for (int n : ports) links.push_back(ComPort(n, options));
  std::string error;
  for (const std::string& address : options.listens) {
    auto link = TTcpListenLink::Create(address, &error);
    if (!link) {
      errors.push_back(error);
      return {};
    }
    link->SetIdleDropMs(static_cast<int>(options.idleDropSeconds * 1000));
    announcements.push_back("listening: " + link->Name());
    links.push_back(std::make_unique<TLinkPort>(std::move(link)));
  }
  return links;
}

class TWin32Window : public TStartupWindow {
 public:
  // For tests (-test-report): the form is wrapped in the reporting view (report_view.h), which prints the
  // layout as the real controls report it, then what the window shows as it changes.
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
  TWindowsCommandLine line;
  TWindowStartup startup;
  startup.say = [](const std::string& text) { Tell(text, false); };
  startup.complain = [](const std::string& text) { Tell(text, true); };
  startup.announce = [](const std::string& text) { ToConsole(STD_OUTPUT_HANDLE, text); };
  startup.warn = [](const std::string& text) { ToConsole(STD_ERROR_HANDLE, text); };
  startup.parse = [&line](TWindowOptions& options, std::string& error) {
    return ParseWindowsOptions(Arguments(), options, line, error);
  };
  startup.usage = WindowsUsage;
  // COM ports are no files: neither output can be one.
  startup.portsAreFiles = false;
  startup.namedLinks = [&line](const TWindowOptions& options, std::vector<std::string>& announcements,
                               std::vector<std::string>& errors) {
    return NamedLinks(line.ports, options, announcements, errors);
  };
  TWindowOptions options;
  startup.scannedLinks = [&options] {
    TSerialLinks links;
    for (int n = kFirstComPort; n <= kLastComPort; ++n) links.push_back(ComPort(n, options));
    return links;
  };
  startup.makeWindow = [&](TSerialLinks links, std::string& error) -> std::unique_ptr<TStartupWindow> {
    auto window = std::make_unique<TWin32Window>();
    if (window->Create(std::move(links), line.testReport, line.testCommandLog)) return window;
    error = "the window could not be made";
    return nullptr;
  };
  int status = 0;
  if (!ReadWindowCommandLine(startup, options, status)) return status;

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  return RunWindowStartup(startup, options);
}
