// glimrw: the window program. Finds its ports, shows the window, runs until it is closed.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "win/logic/options.h"
#include "win/logic/startup.h"
#include "win/logic/texts.h"
#include "win/qt/form1.h"
#include "win/qt/port_discovery.h"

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

class TQtWindow : public TStartupWindow {
 public:
  TQtWindow(QApplication& app, TSerialLinks links) : app_(app), form_(std::move(links)) {}
  TWindowLogic& Logic() override { return form_.Logic(); }
  void AttachSessionLog(TSessionLog& log) override { form_.SetSessionLog(&log); }
  void Show() override { form_.show(); }
  void PressStart() override { QTimer::singleShot(0, form_.BtnStart, &QPushButton::click); }
  void Run() override { app_.exec(); }

 private:
  QApplication& app_;
  TForm1 form_;
};

void SetNames() {
  QCoreApplication::setApplicationName(kApplicationTitle);
  QCoreApplication::setApplicationVersion(kVersionText);
  // The installed desktop entry, glimrw.desktop: desktops take the window's icon and name from it.
  QGuiApplication::setDesktopFileName("glimrw");
}

}  // namespace

int main(int argc, char** argv) {
  TWindowStartup startup;
  startup.say = [](const std::string& text) { std::fputs(text.c_str(), stdout); };
  startup.complain = [](const std::string& text) { std::fputs(text.c_str(), stderr); };
  startup.announce = [](const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  };
  startup.warn = startup.complain;
  startup.parse = [argc, argv](TWindowOptions& options, std::string& error) {
    return ParseWindowOptions(argc, argv, options, error, {kQtOptionsWithValue});
  };
  startup.usage = [argc, argv] { return WindowUsage(argc > 0 ? argv[0] : "glimrw"); };
  startup.namedLinks = CheckedNamedCandidates;
  TWindowOptions options;
  startup.scannedLinks = [&options] {
    TScanSeams scan;
    scan.idleDropMs = static_cast<int>(options.idleDropSeconds * 1000);
    return ScannedCandidates(scan);
  };
  int status = 0;
  if (!ReadWindowCommandLine(startup, options, status)) return status;

  PrepareEnvironment();
  const QtMessageHandler toolkitHandler = qInstallMessageHandler(NoDisplay);
  QApplication app(argc, argv);
  qInstallMessageHandler(toolkitHandler);
  for (const QString& message : StartMessages) std::fprintf(stderr, "%s\n", qPrintable(message));
  SetNames();
  QApplication::setWindowIcon(QIcon(":/glimrw.png"));
  PrepareApplicationLook(app);
  CloseOnSignals(app);

  startup.makeWindow = [&app](TSerialLinks links, std::string&) -> std::unique_ptr<TStartupWindow> {
    return std::make_unique<TQtWindow>(app, std::move(links));
  };
  return RunWindowStartup(startup, options);
}
