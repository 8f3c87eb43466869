// glimrw: the window program. Finds its ports, shows the window, runs until it is closed.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lcd_state.h"
#include "files/quote.h"
#include "win/logic/options.h"
#include "win/logic/session_log.h"
#include "win/logic/texts.h"
#include "win/qt/form1.h"
#include "win/qt/port_discovery.h"
#include "win/qt/serial_links.h"

namespace {

int SignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char c = 0;
  [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &c, 1);
}

// SIGINT, SIGTERM, SIGHUP (the terminal went away) and SIGQUIT close the windows as the user
// would, so a virtual port's link is removed and the program ends with 0. Armed before any port
// is made; a signal that comes while ports are probed is acted on once the event loop runs.
void CloseOnSignals(QApplication& app) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::closeAllWindows(); });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

// The toolkit's own options that take a value ("-platform offscreen"); it takes them out of the
// arguments itself when the application is made.
const char* const kQtOptionsWithValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                           "-display", "-geometry", "-qwindowgeometry", "-title", "-qwindowtitle",
                                           "-qwindowicon", "-style", "-stylesheet", "-session", "-name",
                                           "-qmljsdebugger", nullptr};

// The command line, read before anything needs a display: --help, --version and every bad option
// answer on the terminal (a bad one with status 2), never in a dialog.
TWindowOptions ReadOptions(int argc, char** argv) {
  TWindowOptions options;
  std::string error;
  if (!ParseWindowOptions(argc, argv, options, error, {kQtOptionsWithValue})) {
    std::fprintf(stderr, "glimrw: %s (see --help)\n", error.c_str());
    std::exit(2);
  }
  if (options.help) {
    std::fputs(WindowUsage(argc > 0 ? argv[0] : "glimrw").c_str(), stdout);
    std::exit(0);
  }
  if (options.version) {
    std::printf("%s\n", WindowVersionLine().c_str());
    std::exit(0);
  }
  for (const std::string& warning : WindowOptionWarnings(options))
    std::fprintf(stderr, "glimrw: warning: %s\n", warning.c_str());
  return options;
}

// Without a display the toolkit ends the program with a fatal message (its advice to reinstall the
// application included) and SIGABRT; before the application exists that is a plain failure to start,
// said in one line of ours. The toolkit's other messages while it starts are kept and printed once it
// has started.
QStringList StartMessages;

void NoDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    StartMessages.append(message);
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty())
    std::fprintf(stderr, "glimrw: cannot show the window: no display (DISPLAY is not set)\n");
  else
    std::fprintf(stderr, "glimrw: cannot show the window: the display '%s' could not be opened\n",
                 display.constData());
  std::fflush(stderr);
  _exit(2);
}

// A character device that opens but is no terminal (/dev/null, /dev/zero) is no serial line: refused as a
// missing one is. One that does not open now (held, no permission) may still be one: not decided here.
bool IsTerminalDevice(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool terminal = isatty(fd) != 0;
  close(fd);
  return terminal;
}

// A named device that does not exist or is no device at all is a bad option: its reason, status 2,
// before any window or dialog. One that exists but does not open now (held by another program) is
// left to discovery, as the system's own ports are, with the reason on standard error.
void CheckNamedDevices(const TSerialLinks& candidates) {
  for (const auto& link : candidates) {
    auto* device = dynamic_cast<TDevicePortLink*>(link.get());
    if (!device) continue;
    struct stat st {};
    if (stat(device->Name().c_str(), &st) != 0) {
      std::fprintf(stderr, "glimrw: %s: %s\n", EscapedText(device->Name()).c_str(), std::strerror(errno));
      std::exit(2);
    }
    if (!S_ISCHR(st.st_mode) || !IsTerminalDevice(device->Name())) {
      std::fprintf(stderr, "glimrw: %s is not a serial device\n", Quoted(device->Name()).c_str());
      std::exit(2);
    }
    if (!device->Open(kProbeBaudRate)) {
      std::fprintf(stderr, "glimrw: %s does not open: %s\n", Quoted(device->Name()).c_str(),
                   EscapedText(device->OpenError().toStdString()).c_str());
      continue;
    }
    device->Close();
  }
}

void SetNames() {
  QCoreApplication::setApplicationName(kApplicationTitle);
  QCoreApplication::setApplicationVersion(kVersionText);
  // The installed desktop entry, glimrw.desktop: desktops take the window's icon and name from it.
  QGuiApplication::setDesktopFileName("glimrw");
}

}  // namespace

int main(int argc, char** argv) {
  const TWindowOptions options = ReadOptions(argc, argv);
  PrepareEnvironment();
  const QtMessageHandler toolkitHandler = qInstallMessageHandler(NoDisplay);
  QApplication app(argc, argv);
  qInstallMessageHandler(toolkitHandler);
  for (const QString& message : StartMessages) std::fprintf(stderr, "%s\n", qPrintable(message));
  SetNames();
  QApplication::setWindowIcon(QIcon(":/glimrw.png"));
  PrepareApplicationLook(app);
  CloseOnSignals(app);

  InitModule();

  // The trace and the recording are checked before the window and before any port is made or announced, so
  // that a path that cannot be written is a bad option too (a script waiting for the announcement never sees
  // a port that is gone at once); nothing is made or emptied until the ports are there (the trace) or a run
  // starts (the recording). What fails later is said on standard error, that output stops, and the program
  // ends with status 2.
  TSessionLog sessionLog([](const std::string& report) { std::fprintf(stderr, "glimrw: %s\n", report.c_str()); });
  std::string sessionError;
  std::vector<TNamedFile> inputs;
  for (const std::string& port : options.ports) inputs.push_back({port, "--port"});
  std::vector<TNamedFile> links;
  for (const std::string& link : options.ptyLinks)
    if (!link.empty()) links.push_back({link, "--pty"});
  if (!sessionLog.Check({options.trace, options.traceFile, options.recordFile}, inputs, links, sessionError)) {
    std::fprintf(stderr, "glimrw: %s\n", sessionError.c_str());
    return 2;
  }

  TSerialLinks candidates;
  if (options.Named()) {
    QStringList announcements;
    QStringList errors;
    candidates = NamedCandidates(options, &announcements, &errors);
    for (const QString& e : errors) std::fprintf(stderr, "glimrw: %s\n", qPrintable(e));
    // A port that was named but cannot be offered is a bad option: no window, no dialog.
    if (!errors.isEmpty()) return 2;
    CheckNamedDevices(candidates);
    if (!sessionLog.Open(sessionError)) {
      std::fprintf(stderr, "glimrw: %s\n", sessionError.c_str());
      return 2;
    }
    for (const QString& a : announcements) std::printf("%s\n", qPrintable(a));
    std::fflush(stdout);
  }
  if (!options.Named() || options.scan) {
    const size_t named = candidates.size();
    TScanSeams scan;
    scan.idleDropMs = static_cast<int>(options.idleDropSeconds * 1000);
    for (auto& link : ScannedCandidates(scan)) {
      bool listed = false;  // a device named with --port as well
      for (size_t i = 0; i < named; ++i) listed = listed || candidates[i]->Name() == link->Name();
      if (!listed) candidates.push_back(std::move(link));
    }
  }
  // Without named ports the trace is opened here, after the scan (with them, above, before the announcement).
  if (!options.Named() && !sessionLog.Open(sessionError)) {
    std::fprintf(stderr, "glimrw: %s\n", sessionError.c_str());
    return 2;
  }

  {
    TForm1 form(std::move(candidates));
    form.SetSessionLog(&sessionLog);
    form.Logic().SetExtendedOptions(options.extended, options.outputs, options.keypad);
    form.Logic().SetViewOptions(options);
    if (!form.FormCreate()) return sessionLog.Failed() ? 2 : 0;
    form.show();
    if (options.start) QTimer::singleShot(0, form.BtnStart, &QPushButton::click);
    app.exec();
  }
  // A trace or recording that could not be written all through is a failed output.
  sessionLog.Close();
  return sessionLog.Failed() ? 2 : 0;
}
