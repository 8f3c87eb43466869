// The Qt window's side of the front-end harness: the real form offscreen, a host on its virtual port, each
// stream of the manifest sent part by part; once the logic has handled each part the window's panel is written as PPM,
// and after the end the cursor timer is stepped by hand to each picture's ticks.
// usage: glimrw_frontend_driver MANIFEST.json OUTDIR
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "core/lcd_state.h"
#include "panel/video.h"
#include "tests/win/qt/hosts.h"
#include "win/qt/form1.h"

namespace {

bool WritePpm(const QImage& shown, const QString& path) {
  const QImage image = shown.convertToFormat(QImage::Format_RGB888);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QString("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1());
  for (int y = 0; y < image.height(); ++y) f.write(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 3);
  return f.error() == QFile::NoError;
}

struct TByteCount : TSessionObserver {
  qsizetype handled = 0;
  void Started(uint8_t, uint8_t, uint32_t) override {}
  void BlockArrived(const uint8_t*, uint32_t) override {}
  void ByteHandled(uint8_t, const TIntakeResult&) override { ++handled; }
  void BlockDone() override {}
  void Stopped() override {}
};

int Index(const QStringList& items, const QString& value) { return static_cast<int>(items.indexOf(value)); }

bool RunStream(const QJsonObject& stream, const QString& outdir) {
  const QString name = QString("seed-%1").arg(stream["seed"].toInt());
  const QStringList size = stream["size"].toString().split('x');
  QFile in(stream["file"].toString());
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = in.readAll();

  // A fresh start for every stream, as the window program has when it starts.
  InitModule();
  PanelState = TPanelState{};
  TSerialLinks candidates;
  auto host = THost::Make(TLinkKind::Virtual, &candidates);
  TForm1 form(std::move(candidates));
  if (!form.FormCreate()) return false;
  form.show();
  // The first expose repaints the whole panel (frame, then every cell): let it come before any byte, or it
  // would wipe what a stream leaves that a repaint does not (a hidden underline's glass strip).
  if (!QTest::qWaitForWindowExposed(&form, 10000)) return false;
  const int cols = Index({"16", "20", "40"}, size[0]);
  const int rows = Index({"2", "4"}, size[1]);
  form.CBCols->setCurrentIndex(cols);
  form.Logic().CBColsChange(cols);
  form.CBRows->setCurrentIndex(rows);
  form.Logic().CBRowsChange(rows);
  TByteCount counter;
  form.Logic().SetSessionObserver(&counter);
  form.BtnStart->click();
  form.CursorTimer->stop();  // stepped by hand below, as glimr-replay --ticks steps it

  qsizetype at = 0;
  int ticked = 0;
  for (const QJsonValue& v : stream["pictures"].toArray()) {
    const QJsonObject picture = v.toObject();
    const qsizetype cut = picture["cut"].toInteger();
    if (cut > at) {
      host->Write(data.mid(at, cut - at));
      at = cut;
    }
    // Pictures inside a command too: the logic's own count of the bytes it has handled tells when the part is in.
    QDeadlineTimer deadline(10000);
    while (counter.handled < cut && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (counter.handled != cut) {
      std::fprintf(stderr, "%s: %lld of %lld bytes handled\n", qPrintable(name), static_cast<long long>(counter.handled),
                   static_cast<long long>(cut));
      return false;
    }
    for (const int ticks = picture["ticks"].toInt(); ticked < ticks; ++ticked) form.Logic().CursorTimerTimer();
    const QString file = QString("%1/%2-%3-t%4.ppm").arg(outdir, name).arg(cut).arg(ticked);
    if (!WritePpm(form.PanelImage(), file)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareEnvironment();
  QApplication app(argc, argv);
  PrepareApplicationLook(app);
  if (argc != 3) {
    std::fprintf(stderr, "usage: glimrw_frontend_driver MANIFEST.json OUTDIR\n");
    return 2;
  }
  QFile f(argv[1]);
  if (!f.open(QIODevice::ReadOnly)) return 2;
  for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
    if (!RunStream(v.toObject(), argv[2])) {
      std::fprintf(stderr, "stream of seed %d failed\n", v.toObject()["seed"].toInt());
      return 1;
    }
  }
  return 0;
}
