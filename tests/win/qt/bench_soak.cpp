// Soak figures of the window's links under hostile hosts (printed, not asserted; run by hand, each
// part bounded in time and size, every process it starts ended):
//   reply flood without reading, virtual port and TCP: RSS growth, event-loop answer times;
//   a text flood over TCP: event-loop answer times and the backlog left when the host closes;
//   SIGTERM to the real program during a reply flood: time to its end.
// usage: glimrw_bench_soak [SECONDS [MEGABYTES]]   (QT_QPA_PLATFORM=offscreen; defaults 60 and 100)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/lcd_state.h"
#include "links/target.h"
#include "win/qt/form1.h"
#include "win/qt/serial_links.h"

namespace {

using TClock = std::chrono::steady_clock;

// Puts the window's links under load from hosts that flood them and prints memory use, event-loop
// lateness and time to exit. In ReplyFlood and TextFlood a TWindow holds the form in this process,
// a second thread plays the host, and RunFor keeps the main thread's event loop going so that
// TProbe's timer and the link get served. SigtermDuringFlood instead starts the real program and
// learns the port from its output. The host threads report through atomics, and each is joined
// before the figures are printed.
double RssMb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // For "VmRSS:   51200 kB" the label is cut off, the first word left is 51200, and dividing by
    // 1024 gives 50.0 MB.
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// How late the event loop runs a 10 ms timer: the time it takes to answer anything else.
struct TProbe {
  QTimer timer;
  TClock::time_point last = TClock::now();
  std::vector<double> lateMs;
  TProbe() {
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const auto now = TClock::now();
      // The time since the last tick less the 10 ms planned: a gap of 25 ms counts as 15 ms late,
      // and an early tick as 0.
      lateMs.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 10.0));
      last = now;
    });
    timer.start();
  }
  void Print(const char* what) const {
    std::printf("  %s: event loop answered %zu times, late by p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", what,
                lateMs.size(), Percentile(lateMs, 0.5), Percentile(lateMs, 0.99), Percentile(lateMs, 1.0));
  }
};

// Spins the event loop until ms has passed or done returns true. done is asked between passes, so
// a long event can push the end past ms; without a done, the empty function tests false and only
// the clock counts.
void RunFor(int ms, const std::function<bool()>& done = nullptr) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !(done && done())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct TWindow {
  TWatchedLink* link = nullptr;
  std::string target;
  std::unique_ptr<TForm1> form;
  explicit TWindow(bool tcp) {
    TSerialLinks candidates;
    QString error;
    if (tcp) {
      auto l = TTcpListenerLink::Create("127.0.0.1:0", &error);
      target = l->Address().toStdString();
      link = l.get();
      candidates.push_back(std::move(l));
    } else {
      auto l = TVirtualPortLink::Create(QString(), &error);
      target = l->SlavePath().toStdString();
      link = l.get();
      candidates.push_back(std::move(l));
    }
    form = std::make_unique<TForm1>(std::move(candidates));
    form->FormCreate();
    form->show();
    form->BtnStart->click();
  }
};

// A host that asks for the reply byte as fast as the line takes it and never reads.
void QueryFlood(const std::string& target, const std::atomic<bool>& stop, std::atomic<uint64_t>& sent) {
  std::string error;
  const int fd = OpenTarget(target, {}, &error);
  if (fd < 0) return;
  std::string block;
  // 2048 two-byte queries make a block of 4096 bytes. The literal is split so that the 7 is not
  // taken into the hex escape.
  for (int i = 0; i < 2048; ++i) block += "\xFE""7";
  while (!stop) {
    // MSG_DONTWAIT keeps the loop coming back to stop when the socket is full. The virtual port is
    // not a socket: send fails there with ENOTSOCK and the next line uses write.
    const ssize_t n = send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    const ssize_t w = n < 0 && errno == ENOTSOCK ? write(fd, block.data(), block.size()) : n;
    if (w > 0) {
      sent += static_cast<uint64_t>(w);
    } else {
      pollfd p{fd, POLLOUT, 0};
      // Waits for room, but 10 ms at most, so that stop is noticed soon.
      poll(&p, 1, 10);
    }
  }
  close(fd);
}

void ReplyFlood(bool tcp, int seconds) {
  std::printf("reply flood without reading, %s, %d s:\n", tcp ? "TCP" : "virtual port", seconds);
  TWindow window(tcp);
  RunFor(200);
  const double rssStart = RssMb();
  double rssMax = rssStart;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  TProbe probe;
  std::thread host(QueryFlood, window.target, std::cref(stop), std::ref(sent));
  for (int s = 0; s < seconds; ++s) {
    RunFor(1000);
    // Sampled once a second, so a shorter peak in between does not show.
    rssMax = std::max(rssMax, RssMb());
  }
  stop = true;
  host.join();
  // No events run from here on, so bytes still queued count as sent but not as handled.
  const TLinkCounters& c = window.link->Counters();
  std::printf("  RSS %.1f MB at the start, at most %.1f MB: growth %.1f MB\n", rssStart, rssMax, rssMax - rssStart);
  probe.Print("during the flood");
  std::printf("  %.1f MB of queries sent, %.1f MB handled; %llu replies sent, %llu dropped\n", sent / 1e6,
              c.bytesIn / 1e6, static_cast<unsigned long long>(c.repliesSent),
              static_cast<unsigned long long>(c.repliesDropped));
}

void TextFlood(int megabytes) {
  std::printf("text flood over TCP, %d MB:\n", megabytes);
  TWindow window(true);
  RunFor(200);
  const uint64_t total = static_cast<uint64_t>(megabytes) * 1000 * 1000;
  std::atomic<int64_t> closedAt{0};
  TProbe probe;
  const auto start = TClock::now();
  std::thread host([&] {
    std::string error;
    const int fd = OpenTarget(window.target, {}, &error);
    std::string text;
    while (text.size() < 65536) text += "The quick brown fox jumps over the lazy dog. 0123456789 ";
    for (uint64_t done = 0; done < total;) {
      // text is 1171 repeats of 56 bytes, 65576 in all; a total of 100 MB takes 1524 full pieces
      // and a last one of 62176 bytes.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(text.size(), total - done));
      if (!WriteAll(fd, text.data(), n, 60000, &error)) break;
      done += n;
    }
    close(fd);
    closedAt = TClock::now().time_since_epoch().count();
  });
  RunFor(600000, [&] { return window.link->Counters().bytesIn >= total; });
  // Taken before the join, so waiting for the host thread does not count towards the rate.
  const auto handled = TClock::now();
  host.join();
  const double seconds = std::chrono::duration<double>(handled - start).count();
  // Negative when the last byte was handled before the host noted its close; the printout then
  // shows 0.
  const double backlog =
      std::chrono::duration<double>(handled.time_since_epoch() - TClock::duration(closedAt.load())).count();
  probe.Print("during the flood");
  std::printf("  %.1f MB handled in %.1f s (%.1f MB/s); the last byte handled %.2f s after the host closed\n",
              window.link->Counters().bytesIn / 1e6, seconds, window.link->Counters().bytesIn / 1e6 / seconds,
              std::max(0.0, backlog));
}

void SigtermDuringFlood(bool tcp) {
  QTemporaryDir dir;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.start(GLIMRW, {tcp ? "--listen=0" : "--pty", "--start"});
  program.waitForStarted();
  std::string target;
  QElapsedTimer wait;
  wait.start();
  while (target.empty() && wait.elapsed() < 10000) {
    program.waitForReadyRead(100);
    const QByteArray line = program.readLine().trimmed();
    // From "virtual port: /dev/pts/5 (/tmp/lcd)" this keeps /dev/pts/5: the 14 characters of the
    // label go, then everything from the next space on.
    if (line.startsWith("virtual port: ")) target = line.mid(14).split(' ').first().toStdString();
    if (line.startsWith("listening: ")) target = line.mid(11).toStdString();
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread host(QueryFlood, target, std::cref(stop), std::ref(sent));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const auto signalled = TClock::now();
  kill(static_cast<pid_t>(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(10000);
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - signalled).count();
  // The flood goes on until the wait is over, so the program has to shut down with queries still
  // coming in.
  stop = true;
  host.join();
  if (!ended) {
    program.kill();
    program.waitForFinished(5000);
  }
  std::printf("SIGTERM during a reply flood, %s: %s after %.0f ms (exit %d), %.1f MB of queries sent\n",
              tcp ? "TCP" : "virtual port", ended ? "ended" : "NOT ended", ms, program.exitCode(), sent / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a connection the other end has closed then returns an error instead of ending this
  // process.
  signal(SIGPIPE, SIG_IGN);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  PrepareEnvironment();
  QApplication app(argc, argv);
  PrepareApplicationLook(app);
  InitModule();
  ReplyFlood(false, seconds);
  ReplyFlood(true, seconds);
  TextFlood(megabytes);
  SigtermDuringFlood(false);
  SigtermDuringFlood(true);
  return 0;
}
