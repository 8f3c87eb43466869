// glimrw: the window program. Finds its ports, shows the window, runs until it is closed.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/lcd_state.h"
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

// "--pty LINK" with a blank would otherwise make a virtual port without its link.
[[noreturn]] void RejectPositional(const QCommandLineParser& parser) {
  std::fprintf(stderr, "glimrw: unexpected argument '%s' (give an option's value as --pty=LINK)\n",
               qPrintable(parser.positionalArguments().first()));
  std::exit(2);
}

void SetNames() {
  QCoreApplication::setApplicationName("Glimr");
  QCoreApplication::setApplicationVersion("0.9.1.0");
}

// --help and --version answer without a display, before the window's application exists. The
// toolkit's own options (-platform ...) are not known here: anything this parse cannot take is
// left to the full parse.
void AnswerHelpAndVersion(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  arguments.push_back(nullptr);
  int count = argc;
  QCoreApplication early(count, arguments.data());
  SetNames();
  QCommandLineParser parser;
  AddLaunchOptions(parser);
  if (!parser.parse(NormaliseArguments(QCoreApplication::arguments()))) return;
  if (parser.isSet("help")) parser.showHelp(0);
  if (parser.isSet("version")) parser.showVersion();
  if (!parser.positionalArguments().isEmpty()) RejectPositional(parser);
  const TLaunchOptions options = ReadLaunchOptions(parser);
  if (!options.outputsError.isEmpty()) {
    std::fprintf(stderr, "glimrw: %s\n", qPrintable(options.outputsError));
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelpAndVersion(argc, argv);
  PrepareEnvironment();
  QApplication app(argc, argv);
  SetNames();
  QApplication::setWindowIcon(QIcon(":/glimrw.png"));
  PrepareApplicationLook(app);
  CloseOnSignals(app);

  QCommandLineParser parser;
  AddLaunchOptions(parser);
  parser.process(NormaliseArguments(QApplication::arguments()));
  if (!parser.positionalArguments().isEmpty()) RejectPositional(parser);
  const TLaunchOptions options = ReadLaunchOptions(parser);

  InitModule();

  TSerialLinks candidates;
  if (options.Named()) {
    QStringList announcements;
    QStringList errors;
    candidates = NamedCandidates(options, &announcements, &errors);
    for (const QString& e : errors) std::fprintf(stderr, "glimrw: %s\n", qPrintable(e));
    for (const QString& a : announcements) std::printf("%s\n", qPrintable(a));
    std::fflush(stdout);
  } else {
    candidates = ScannedCandidates();
  }

  TForm1 form(std::move(candidates));
  form.Logic().SetExtendedOptions(options.extended, options.outputs, options.keypad);
  if (!form.FormCreate()) return 0;
  form.show();
  if (options.start) QTimer::singleShot(0, form.BtnStart, &QPushButton::click);
  app.exec();
  return 0;
}
