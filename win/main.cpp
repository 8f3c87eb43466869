// glimrw: the window program. Finds its ports, shows the window, runs until it is closed.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "core/lcd_state.h"
#include "win/form1.h"
#include "win/port_discovery.h"

namespace {

// Global because a signal handler gets no context of its own: the handler writes to end 1, the
// event loop watches end 0.
int SignalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions such as write, so closing the window is left
// to the event loop. The byte's value carries no meaning.
void OnTerminate(int) {
  const char c = 0;
  [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &c, 1);
}

// SIGINT and SIGTERM close the window as the user would, so a virtual port's link is removed.
void CloseOnSignals(QWidget* window) {
  // On failure the handlers are not installed and both signals keep their default action.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] { window->close(); });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  PrepareEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Glimr");
  QApplication::setApplicationVersion("0.9.1.0");
  QApplication::setWindowIcon(QIcon(":/glimrw.png"));
  PrepareApplicationLook(app);

  QCommandLineParser parser;
  AddLaunchOptions(parser);
  parser.process(NormaliseArguments(QApplication::arguments()));
  const TLaunchOptions options = ReadLaunchOptions(parser);

  InitModule();

  TSerialLinks candidates;
  if (options.Named()) {
    QStringList announcements;
    QStringList errors;
    candidates = NamedCandidates(options, &announcements, &errors);
    // Errors do not end the program: the candidates that remain are still tried by FormCreate.
    for (const QString& e : errors) std::fprintf(stderr, "glimrw: %s\n", qPrintable(e));
    for (const QString& a : announcements) std::printf("%s\n", qPrintable(a));
    // Output to a pipe is buffered, so without this a waiting script would not see the
    // announcements yet.
    std::fflush(stdout);
  } else {
    candidates = ScannedCandidates();
  }

  TForm1 form(std::move(candidates));
  if (!form.FormCreate()) return 0;
  CloseOnSignals(&form);
  form.show();
  // Queued until the event loop runs, so the click comes after the window is shown and takes the
  // same path as a user's.
  if (options.start) QTimer::singleShot(0, form.BtnStart, &QPushButton::click);
  app.exec();
  return 0;
}
