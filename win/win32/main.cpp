// glimrw.exe: the window program on Windows. Finds its ports, shows the window, runs until it is
// closed.
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "core/lcd_state.h"
#include "win/win32/com_link.h"
#include "win/win32/form.h"
#include "win/win32/tcp_link.h"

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
  std::wstring w(text.begin(), text.end());
  MessageBoxW(nullptr, w.c_str(), L"Glimr", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv && i < count; ++i) {
    std::string a;
    for (const wchar_t* p = argv[i]; *p; ++p) a.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    args.push_back(a);
  }
  if (argv) LocalFree(argv);
  return args;
}

struct TOptions {
  std::vector<int> ports;
  std::vector<std::string> listens;
  bool start = false;
  bool help = false;
  bool version = false;
  bool testReport = false;
};

const char kHelp[] =
    "Usage: glimrw [options]\n"
    "Emulates a serial character LCD module in a window.\n"
    "\n"
    "  --port COMn            offer the serial port COMn (repeatable; replaces the scan of COM1..COM16)\n"
    "  --listen [ADDR:]PORT   offer a TCP listener (127.0.0.1 unless ADDR is given; one host at a time)\n"
    "  --start                press Start once the window is up\n"
    "  --help, --version      this text, the version\n";

// "COM" and 1..256 in any case.
int ParseComPort(const std::string& text) {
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

bool ParseOptions(const std::vector<std::string>& args, TOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    const size_t eq = a.find('=');
    const bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (a == "--port" || a == "--listen") {
      if (!inlineValue) {
        if (i + 1 >= args.size()) {
          *error = a + " needs a value";
          return false;
        }
        value = args[++i];
      }
      if (a == "--listen") {
        options->listens.push_back(value);
        continue;
      }
      const int n = ParseComPort(value);
      if (n == 0) {
        *error = "bad port " + value + ": expected COMn";
        return false;
      }
      options->ports.push_back(n);
      continue;
    }
    if (inlineValue) {
      *error = "option " + a + " takes no value";
      return false;
    }
    if (a == "--start") {
      options->start = true;
    } else if (a == "--help" || a == "-h" || a == "/?") {
      options->help = true;
    } else if (a == "--version") {
      options->version = true;
    } else if (a == "--test-report") {
      options->testReport = true;
    } else {
      *error = "unknown argument '" + args[i] + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TOptions options;
  std::string error;
  if (!ParseOptions(Arguments(), &options, &error)) {
    Tell("glimrw: " + error + "\n", true);
    return 2;
  }
  if (options.help) {
    Tell(kHelp, false);
    return 0;
  }
  if (options.version) {
    Tell("Glimr 0.9.1.0\n", false);
    return 0;
  }

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  InitModule();

  TSerialLinks candidates;
  std::string announcements;
  if (options.ports.empty() && options.listens.empty()) {
    for (int n = kFirstComPort; n <= kLastComPort; ++n) candidates.push_back(std::make_unique<TComPortLink>(n));
  } else {
    for (int n : options.ports) candidates.push_back(std::make_unique<TComPortLink>(n));
    for (const std::string& address : options.listens) {
      auto link = TTcpListenLink::Create(address, &error);
      if (!link) {
        Tell("glimrw: " + error + "\n", true);
        return 2;
      }
      announcements += "listening: " + link->Name() + "\n";
      candidates.push_back(std::move(link));
    }
  }
  if (!announcements.empty()) {
    if (HANDLE out = ConsoleHandle(STD_OUTPUT_HANDLE)) {
      DWORD n = 0;
      WriteFile(out, announcements.data(), static_cast<DWORD>(announcements.size()), &n, nullptr);
    }
  }

  TForm1 form;
  if (!form.Create(std::move(candidates))) {
    Tell("glimrw: the window could not be made\n", true);
    return 2;
  }
  if (options.testReport) form.SetReport([](const std::string& line) { Tell(line, false); });
  if (!form.Logic().FormCreate()) return 0;
  form.Show();
  if (options.testReport) Tell(form.DescribeLayout() + "layout-end\n", false);
  if (options.start) form.PressStart();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(form.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  WSACleanup();
  return 0;
}
