// Figures of the window's reception (printed, not asserted): byte-to-pixel latency on the virtual
// port, a 10 MB stream through it compared with glimr-replay, and 1000 host hang-up cycles.
// usage: glimrw_bench_links [MEGABYTES] (QT_QPA_PLATFORM=offscreen)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "core/lcd_state.h"
#include "glyphs/fonts.h"
#include "tests/win/qt/hosts.h"
#include "win/qt/form1.h"
#include "win/qt/serial_links.h"

namespace {

using TClock = std::chrono::steady_clock;

// Measures how the window takes bytes from a host and prints the figures. A TBench wires a form to
// a virtual port, and the receive callback it installs counts each block, hands it to the form's
// logic and stamps the first block handled after drawnAt was zeroed. Latency and Throughput play
// the host from a second thread on the slave side of that port while the main thread runs the
// event loop. Throughput then feeds the same bytes to glimr-replay and compares its dump with the
// global LcdState and CharGen. HangUps cycles a host on a form of its own.
struct TBench {
  TSerialLinks candidates;
  TVirtualPortLink* link = nullptr;
  std::unique_ptr<TForm1> form;
  uint64_t delivered = 0;
  std::atomic<int64_t>* drawnAt = nullptr;  // set once a block has been handled and drawn

  TBench() {
    QString error;
    auto pty = TVirtualPortLink::Create(QString(), &error);
    // The raw pointer is taken before the move: ownership of the link passes to the candidates and
    // from there to the form.
    link = pty.get();
    candidates.push_back(std::move(pty));
    form = std::make_unique<TForm1>(std::move(candidates));
    form->FormCreate();
    form->show();
    form->BtnStart->click();
    form->CursorTimer->stop();
    link->SetReceiveData([this](const uint8_t* data, uint32_t size) {
      delivered += size;
      form->Logic().ComDrv32ReceiveData(data, size);
      // The block's drawing is done and handed to the paint box.
      if (drawnAt != nullptr && drawnAt->load() == 0) *drawnAt = TClock::now().time_since_epoch().count();
    });
  }
  QByteArray SlavePath() const { return link->SlavePath().toLocal8Bit(); }
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Nearest rank: of 2000 values, p 0.5 gives index 1000, p 0.99 index 1979 and p 1.0 index 1999.
  // At least one value is needed, as size() - 1 would wrap on an empty vector.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void Latency() {
  TBench bench;
  std::atomic<int64_t> drawnAt{0};
  bench.drawnAt = &drawnAt;
  const int host = open(bench.SlavePath().constData(), O_RDWR | O_NOCTTY);
  std::vector<double> us;
  std::atomic<bool> done{false};
  // The host is another thread, as it would be another process: the window's thread only runs
  // its event loop.
  std::thread writer([&] {
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 800));
      // Zeroed before the write: the callback stamps only while the value is 0, so a later reset
      // could wipe out the stamp this loop waits for.
      drawnAt = 0;
      const char c = static_cast<char>('A' + i % 26);
      const auto sent = TClock::now();
      [[maybe_unused]] ssize_t n = write(host, &c, 1);
      while (drawnAt.load() == 0) std::this_thread::yield();
      us.push_back(std::chrono::duration<double, std::micro>(TClock::time_point(TClock::duration(drawnAt.load())) - sent).count());
    }
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  writer.join();
  close(host);
  std::printf("byte-to-pixel latency, virtual port, %zu bytes: p50 %.0f us, p99 %.0f us, max %.0f us\n", us.size(),
              Percentile(us, 0.5), Percentile(us, 0.99), Percentile(us, 1.0));
}

// Text, glyph definitions, preset sets, bars, digits, cursor moves and now and then a query.
QByteArray MixedStream(size_t size, int* queries) {
  QByteArray s;
  // The loop ends at the first draw that reaches size, so the last one may run past it, by 28
  // bytes at most for text; the 64 spare bytes cover that.
  s.reserve(static_cast<qsizetype>(size + 64));
  std::mt19937 random(7);
  *queries = 0;
  auto cmd = [&](std::initializer_list<int> bytes) {
    s.append(static_cast<char>(0xFE));
    for (int b : bytes) s.append(static_cast<char>(b));
  };
  while (static_cast<size_t>(s.size()) < size) {
    switch (random() % 10) {
      case 0: cmd({'N', int(random() % 8), int(random() % 32), int(random() % 32), int(random() % 32), int(random() % 32),
                   int(random() % 32), int(random() % 32), int(random() % 32), int(random() % 32)}); break;
      case 1: cmd({'G', int(random() % 21), int(random() % 5)}); break;
      case 2: cmd({"hnsv"[random() % 4]}); cmd({'|', int(random() % 21), int(random() % 5), int(random() % 2), int(random() % 101)}); break;
      case 3: cmd({'=', int(random() % 21), int(random() % 40)}); cmd({'#', int(random() % 18), int(random() % 10)}); break;
      case 4: cmd({"CDQRJKST"[random() % 8]}); break;
      // One draw in ten lands here and one in fifty of those asks, about one query in 500 draws.
      // The count tells how many reply bytes to expect.
      case 5: if (random() % 50 == 0) { cmd({'7'}); ++*queries; } break;
      default:
        for (int i = 0, n = int(random() % 30); i < n; ++i) {
          const int c = int(random() % 256);
          // A 0xFE in plain text would start a command, perhaps a query that is not counted, so a
          // space takes its place.
          s.append(static_cast<char>(c == 0xFE ? ' ' : c));
        }
    }
  }
  return s;
}

void Throughput(int megabytes) {
  TBench bench;
  int queries = 0;
  const QByteArray stream = MixedStream(static_cast<size_t>(megabytes) * 1000 * 1000, &queries);
  const int host = open(bench.SlavePath().constData(), O_RDWR | O_NOCTTY);
  std::atomic<bool> written{false};
  std::atomic<int> replies{0};
  std::thread writer([&] {
    qsizetype done = 0;
    char in[256];
    while (done < stream.size()) {
      // A short write moves done by what was taken; a failed one leaves it, and the same bytes are
      // tried again.
      const ssize_t n = write(host, stream.constData() + done, std::min<qsizetype>(4096, stream.size() - done));
      if (n > 0) done += n;
      // The host reads its replies as it goes, as a host that asks must.
      fcntl(host, F_SETFL, O_NONBLOCK);
      for (ssize_t r; (r = read(host, in, sizeof in)) > 0;) replies += static_cast<int>(r);
      // Clears O_NONBLOCK again, so the next write waits for room instead of failing.
      fcntl(host, F_SETFL, 0);
    }
    written = true;
  });
  const auto start = TClock::now();
  while (bench.delivered < static_cast<uint64_t>(stream.size())) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  writer.join();
  fcntl(host, F_SETFL, O_NONBLOCK);
  char in[256];
  // Replies still on their way get up to 100 rounds of 10 ms, about a second; a missing one then
  // shows in the printed count.
  for (int i = 0; i < 100 && replies < queries; ++i) {
    for (ssize_t r; (r = read(host, in, sizeof in)) > 0;) replies += static_cast<int>(r);
    usleep(10000);
  }
  close(host);

  QTemporaryDir dir;
  QFile file(dir.filePath("stream.bin"));
  file.open(QIODevice::WriteOnly);
  file.write(stream);
  file.close();
  QProcess replay;
  replay.start(GLIMR_REPLAY, {"--json", file.fileName()});
  replay.waitForFinished(600000);
  const QJsonObject dump = QJsonDocument::fromJson(replay.readAllStandardOutput()).object();
  const QJsonArray memory = dump["memory"].toArray();
  // A replay that failed gives no memory array; starting at kMemorySize then prints every cell as
  // differing instead of a false match.
  int differing = memory.size() == kMemorySize ? 0 : kMemorySize;
  for (int i = 0; i < memory.size() && i < kMemorySize; ++i) differing += memory[i].toInt() != LcdState.displayMemory[i];
  const QJsonArray glyphs = dump["glyphs"].toArray();
  int glyphRows = 0;
  for (int slot = 0; slot < 8; ++slot)
    for (int r = 0; r < 8; ++r) glyphRows += glyphs[slot].toArray()[r].toInt() != CharGen[slot].rows[r];
  std::printf("%d MB (%lld bytes) through the virtual port: %.2f s, %.1f MB/s; bytes handled %llu, lost %lld; "
              "replies %d of %d; display memory cells differing from glimr-replay: %d; user glyph rows differing: %d\n",
              megabytes, static_cast<long long>(stream.size()), seconds, stream.size() / seconds / 1e6,
              static_cast<unsigned long long>(bench.delivered), static_cast<long long>(stream.size()) - static_cast<long long>(bench.delivered),
              replies.load(), queries, differing, glyphRows);
}

void HangUps(TLinkKind kind, int cycles) {
  InitModule();
  TSerialLinks candidates;
  auto host = THost::Make(kind, &candidates);
  TForm1 form(std::move(candidates));
  form.FormCreate();
  form.BtnStart->click();
  int lost = 0;
  const auto start = TClock::now();
  for (int i = 0; i < cycles; ++i) {
    host->Connect();
    // The literals are split because a hex escape takes in each hex digit that follows: \xFE7
    // would be read as one escape.
    host->Write("\xFE" "X" "\xFE" "7");
    // A reply missing after 2 s is counted and the cycles go on.
    if (host->Read(1, 2000) != "\x05") ++lost;
    host->HangUp();
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  // CPU time before and after one idle second shows whether the event loop still spins once the
  // hosts are gone.
  const double before = CpuMs();
  Idle(1000);
  std::printf("%d %s host hang-up/reconnect cycles: %.2f s (%.2f ms each), cycles without the reply: %d; "
              "CPU while idle afterwards: %.0f ms in 1000 ms\n",
              cycles, LinkKindName(kind), seconds, seconds * 1000 / cycles, lost, CpuMs() - before);
}

}  // namespace

int main(int argc, char** argv) {
  PrepareEnvironment();
  QApplication app(argc, argv);
  PrepareApplicationLook(app);
  InitModule();
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 10;
  Latency();
  Throughput(megabytes);
  HangUps(TLinkKind::Virtual, 1000);
  HangUps(TLinkKind::Tcp, 1000);
  return 0;
}
