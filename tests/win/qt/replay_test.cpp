// The window's panel after a stream from a host is the image glimr-replay renders for the same
// stream: the window adds nothing to and loses nothing of what the module draws.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/lcd_state.h"
#include "panel/video.h"
#include "tests/win/qt/hosts.h"
#include "win/qt/form1.h"

namespace {

// Builds 0xFE, the letter and one byte per argument: Cmd('G', {40, 4}) gives FE 47 28 04.
QByteArray Cmd(char letter, std::initializer_list<int> args = {}) {
  QByteArray s;
  s.append(static_cast<char>(0xFE));
  s.append(letter);
  for (int a : args) s.append(static_cast<char>(a));
  return s;
}

// The second Cmd serves only to turn rows into bytes; mid(2) drops its 0xFE and 0. Eight rows thus
// give 11 bytes: 0xFE, N, the slot and the rows.
QByteArray Glyph(int slot, std::initializer_list<int> rows) { return Cmd('N', {slot}) + Cmd(0, rows).mid(2); }

}  // namespace

class TReplayTest : public QObject {
  Q_OBJECT
 private slots:
  // The window takes the indexes and the replay takes size, so the three must agree: column
  // indexes 0, 1, 2 mean 16, 20, 40 and row indexes 0, 1 mean 2, 4.
  void panelEqualsReplay_data() {
    QTest::addColumn<int>("colsIndex");
    QTest::addColumn<int>("rowsIndex");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("repaint");
    // Holds 107 printable characters for the 80 cells of a 20x4 panel, so the text runs past the
    // end.
    const QByteArray text = "Hello, panel! " + Cmd('C') + Cmd('Q') + QByteArray(90, 'w') + "end";
    QTest::newRow("text wrap scroll 20x4") << 1 << 1 << "20x4" << text << 0 << false;
    QTest::newRow("text 16x2") << 0 << 0 << "16x2" << QByteArray("sixteen by two, wrapping") << 0 << false;
    // The length of 10 is given because the leading zero byte would otherwise end the string at
    // once.
    QTest::newRow("user glyphs 40x4")
        << 2 << 1 << "40x4"
        << Glyph(0, {0, 10, 31, 31, 14, 4, 0, 0}) + Glyph(7, {31, 17, 17, 17, 17, 17, 31, 0}) +
               QByteArray("\x00\x07\x00 glyphs", 10) + Cmd('G', {40, 4}) + QByteArray("\x07", 1)
        << 0 << false;
    QTest::newRow("bars and digits 20x4")
        << 1 << 1 << "20x4"
        << Cmd('h') + Cmd('|', {1, 1, 0, 37}) + Cmd('|', {20, 2, 1, 23}) + Cmd('s') + Cmd('=', {3, 12}) +
               Cmd('v') + Cmd('=', {5, 29}) + Cmd('n') + Cmd('#', {8, 4}) + Cmd('#', {12, 2})
        << 0 << false;
    QTest::newRow("cursors and ticks 40x2")
        << 2 << 0 << "40x2" << QByteArray("\xFF\xFF\xFF") + Cmd('J') + Cmd('F') << 3 << false;
    QTest::newRow("repaint") << 1 << 1 << "20x4" << QByteArray("repainted\xFF") + Cmd('J') << 1 << true;
  }
  void panelEqualsReplay() {
    QFETCH(int, colsIndex);
    QFETCH(int, rowsIndex);
    QFETCH(QString, size);
    QFETCH(QByteArray, stream);
    QFETCH(int, ticks);
    QFETCH(bool, repaint);
    // Module and panel state are global and outlive a data row, so both are reset before the
    // window is made.
    InitModule();
    PanelState = TPanelState{};

    TSerialLinks candidates;
    auto host = THost::Make(TLinkKind::Virtual, &candidates);
    TForm1 form(std::move(candidates));
    QVERIFY(form.FormCreate());
    form.show();
    form.CBCols->setCurrentIndex(colsIndex);
    // Setting the index from code does not emit the combo box's activated signal, so the logic is
    // told of the choice directly.
    form.Logic().CBColsChange(colsIndex);
    form.CBRows->setCurrentIndex(rowsIndex);
    form.Logic().CBRowsChange(rowsIndex);
    form.BtnStart->click();
    // The ticks are run by hand below, as the replay runs them after the stream.
    form.CursorTimer->stop();
    // The reply at the end shows that every byte before it has been handled.
    const QByteArray full = stream + Cmd('7');
    host->Write(full);
    QCOMPARE(host->Read(1, 5000), QByteArray("\x05"));
    if (repaint) form.PaintBox->repaint();
    for (int i = 0; i < ticks; ++i) form.Logic().CursorTimerTimer();

    QTemporaryDir dir;
    QFile in(dir.filePath("stream.bin"));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(full);
    // Closing flushes the bytes, so the replay process finds the whole stream in the file.
    in.close();
    QStringList args = {"--size", size, "--ticks", QString::number(ticks), "--png", dir.filePath("replay.png")};
    if (repaint) args << "--repaint";
    args << in.fileName();
    QProcess replay;
    replay.start(GLIMR_REPLAY, args);
    QVERIFY(replay.waitForFinished(30000));
    QCOMPARE(replay.exitCode(), 0);
    // QImage treats images of different formats as unequal, so the loaded PNG is converted first.
    // A PNG that cannot be loaded gives a null image and fails the comparison.
    const QImage expected = QImage(dir.filePath("replay.png")).convertToFormat(QImage::Format_RGB32);
    const QImage& actual = form.PanelImage();
    if (actual != expected) {
      // Saved outside dir, which is deleted when the test returns. The row's name goes into the
      // file name with dashes for spaces, as in glimrw-replay-text-16x2-window.png.
      const QString keep = QDir::temp().filePath(QString("glimrw-replay-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
      actual.save(keep + "-window.png");
      expected.save(keep + "-replay.png");
      QFAIL(qPrintable("the window's panel differs from the replay; see " + keep + "-*.png"));
    }
  }
};

int main(int argc, char** argv) {
  PrepareEnvironment();
  QApplication app(argc, argv);
  PrepareApplicationLook(app);
  TReplayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "replay_test.moc"
