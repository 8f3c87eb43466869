// The window's behaviour end to end: discovery, Start and Stop, the choices, the labels and what
// the bytes of a host on each kind of port do.
#include <termios.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QMenu>
#include <QClipboard>
#include <QAction>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>

#include "core/lcd_state.h"
#include "glimr/version.h"
#include "links/target.h"
#include "panel/video.h"
#include "tests/win/qt/hosts.h"
#include "win/qt/form1.h"
#include "win/qt/serial_links.h"

// QtTest keeps data columns as QVariant values, so the enum has to be a known meta type before
// addColumn<TLinkKind> and QFETCH can use it.
Q_DECLARE_METATYPE(TLinkKind)

namespace {

// QImage::pixel returns an opaque pixel with alpha 0xFF, so the constants carry that alpha too;
// 0x0000FF00 would never compare equal.
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGray = 0xFF808080;

// Answers the next message box: records its text, icon and buttons and presses OK.
struct TMessageWatch {
  // Copies taken from the last box answered; they keep their values after the box is gone.
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // Number of boxes answered so far. A test that expects silence checks that it is still 0.
  int seen = 0;
  QTimer timer;
  // delayMs: how long the box stays up before it is answered.
  explicit TMessageWatch(int delayMs = 0) {
    // A modal box blocks the code that opened it but runs its own event loop, so a polling timer
    // can still find the box and press its button.
    timer.setInterval(10);
    // Measures how long the present box has been up. It is invalid while no box is waiting, and
    // the first poll that finds one starts it; with a delay of 0 that same poll answers the box.
    QElapsedTimer* shown = new QElapsedTimer;
    QObject::connect(&timer, &QTimer::timeout, [this, delayMs, shown] {
      // Null when no modal widget is up or when it is not a message box; either way the next poll
      // looks again.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (!shown->isValid()) shown->start();
      if (shown->elapsed() < delayMs) return;
      // Read before the click, because the click ends the box.
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      ++seen;
      // Makes the next box start its own delay instead of inheriting the time of this one.
      shown->invalidate();
      // The box must have an OK button: button() gives null for a button that is not there.
      box->button(QMessageBox::Ok)->click();
    });
    // The elapsed timer is shared by pointer with the polling lambda, so it is freed when the
    // polling timer goes and no further poll can come.
    QObject::connect(&timer, &QObject::destroyed, [shown] { delete shown; });
    timer.start();
  }
};

// Reads a display row straight from display memory, without looking at pixels. Rows and columns
// count from 1, and the bytes come back raw, so a NUL or 0xFF in a cell can be compared as well.
QByteArray Row(int row) {
  QByteArray text;
  for (int c = 1; c <= LcdState.columns; ++c) text.append(static_cast<char>(LcdState.displayMemory[MemoryIndex(c, row)]));
  return text;
}

// Fills up with blanks to the present number of columns, so that the comparison also proves the
// rest of the row empty. Longer text is not cut and then simply fails to match.
QByteArray Padded(const QByteArray& text) { return text.leftJustified(LcdState.columns, ' '); }

// True when no pixel differs from the window's face colour, which is how the tests tell that no
// panel is drawn.
bool AllFace(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != FaceColour()) return false;
  return true;
}

QStringList Items(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// A user's pick in a drop-down list, by keyboard: it runs the change handler as a mouse pick does.
void Pick(QComboBox* combo, int index) {
  // The index must lie between 0 and the last item, or the loops below never end. Keys move one
  // item at a time: going from 4 to 0 presses Up four times and passes 3, 2 and 1 on the way.
  combo->setFocus();
  while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
  while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
}

// A window with one port of the given kind and the host at its other end. The host is declared
// first, so it is destroyed last and the form's link never outlives its peer.
struct TRig {
  std::unique_ptr<THost> host;
  std::unique_ptr<TForm1> form;
  explicit TRig(TLinkKind kind) {
    TSerialLinks candidates;
    // Make creates the host and adds the matching link to the candidates, which the form then
    // takes over.
    host = THost::Make(kind, &candidates);
    form = std::make_unique<TForm1>(std::move(candidates));
    // QVERIFY would merely return from this constructor and let the test go on with an unusable
    // form; an exception stops it.
    if (!form->FormCreate()) throw std::runtime_error("no port");
    form->show();
  }
  TWindowLogic& logic() { return form->Logic(); }
  void Start() {
    // The same button starts and stops, so a click in the wrong state would do the opposite. A
    // failed check here returns from this helper only, and the calling test continues with the
    // failure recorded.
    QVERIFY(!logic().Running());
    form->BtnStart->click();
  }
  void Stop() {
    QVERIFY(logic().Running());
    form->BtnStart->click();
  }
};

// Gives a test one data row per kind of link, named after the kind. The test function itself must
// fetch the column "kind".
void AddKinds() {
  QTest::addColumn<TLinkKind>("kind");
  for (TLinkKind k : {TLinkKind::Device, TLinkKind::Virtual, TLinkKind::Tcp}) QTest::newRow(LinkKindName(k)) << k;
}

}  // namespace

// QtTest calls the private slots by name through the meta-object: X_data fills the table for X,
// and X then runs once per row. As the class with Q_OBJECT sits in a .cpp file, the .moc file has
// to be included at the end.
class TWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // The offscreen screen is 800 x 800: zoom 2 (1008 x 484) would fit its height but not its width.
  // The window opens at zoom 1 and says why; a zoom in from the menu is refused the same way.
  void zoomIsLoweredToFitTheScreen() {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The pixel numbers below hold for this screen size alone, so the assumption is checked first.
    QCOMPARE(room.size(), QSize(800, 800));
    TSerialLinks candidates;
    auto host = THost::Make(TLinkKind::Virtual, &candidates);
    TForm1 form(std::move(candidates));
    TWindowOptions options;
    options.zoom = 3;
    // Must come before FormCreate, which is where the zoom is checked against the screen and the
    // message appears.
    form.Logic().SetViewOptions(options);
    TMessageWatch watch;
    QVERIFY(form.FormCreate());
    QCOMPARE(watch.seen, 1);
    // Only the panel grows with the zoom. The window is 504 wide per step, and its height is 258
    // for the controls plus 113 per step: zoom 3 gives 1512 x 597, zoom 2 gives 1008 x 484, zoom 1
    // gives 504 x 371.
    QCOMPARE(watch.text, QString("Zoom 3 does not fit on this screen: the window would be 1512 x 597 pixels, the "
                                 "screen has room for 800 x 800. The panel is shown at zoom 1."));
    QCOMPARE(form.Logic().Zoom(), 1);
    form.show();
    QCOMPARE(form.size(), QSize(504, 371));
    // The call returns after the box has been answered, so the count can be checked at once.
    form.Logic().PanelMenuCommand(TPanelCommand::ZoomIn);
    QCOMPARE(watch.seen, 2);
    QVERIFY2(watch.text.startsWith("Zoom 2 does not fit on this screen: the window would be 1008 x 484 pixels"),
             qPrintable(watch.text));
    QCOMPARE(form.Logic().Zoom(), 1);
    QCOMPARE(form.size(), QSize(504, 371));
  }

  // QtTest runs this before each test function and again before each data row. PanelState outlives
  // any one form, so without a fresh value a test would start from what the previous window left
  // behind.
  void init() {
    InitModule();
    PanelState = TPanelState{};
  }

  void noPortGivesMessageAndEnds() {
    // Cursor styles left on by an earlier run: a tick that reached UpdateCursor before InitPanel
    // would draw on an unbound surface.
    LcdState.blockCursor = true;
    LcdState.underlineCursor = true;
    TSerialLinks candidates;
    // A path that cannot be opened, which leaves the form with no usable port; FormCreate then
    // reports it and returns false.
    candidates.push_back(std::make_unique<TDevicePortLink>("/nonexistent/glimr-tty"));
    TForm1 form(std::move(candidates));
    // The cursor timer runs from creation with an interval of 500 ms, so ticks fall at about 500
    // and 1000 ms, both before the answer at 1200 ms.
    TMessageWatch watch(1200);  // two cursor ticks while the box is up
    QVERIFY(!form.FormCreate());
    QCOMPARE(watch.seen, 1);
    QCOMPARE(watch.text, QString("No COM Ports Found."));
    QCOMPARE(watch.icon, QMessageBox::Information);
    QCOMPARE(watch.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!form.isVisible());
    QVERIFY(AllFace(form.PanelImage()));
  }

  void onlyOpenablePortsAreListed() {
    TTestPty first, second, busy;
    // QSerialPort opens a port for exclusive use, so the form's own attempt on this path fails.
    // The holder has to stay alive until FormCreate has tried the candidates.
    QSerialPort holder(busy.SlavePath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    TSerialLinks candidates;
    candidates.push_back(std::make_unique<TDevicePortLink>("/nonexistent/glimr-tty"));
    candidates.push_back(std::make_unique<TDevicePortLink>(first.SlavePath()));
    candidates.push_back(std::make_unique<TDevicePortLink>(busy.SlavePath()));
    candidates.push_back(std::make_unique<TDevicePortLink>(second.SlavePath()));
    TForm1 form(std::move(candidates));
    QVERIFY(form.FormCreate());
    form.show();
    // The two that can be opened remain, in the order in which they were handed over.
    QCOMPARE(Items(form.CBPort), QStringList({first.SlavePath(), second.SlavePath()}));
    QCOMPARE(form.CBPort->currentIndex(), 0);

    // Selecting without the user runs no handler; the user's pick does.
    form.CBPort->setCurrentIndex(1);
    QCOMPARE(form.Logic().Port()->Name(), first.SlavePath().toStdString());
    // Back to 0 so that Pick has a step to make; with the box already at 1 it would press no key
    // and no handler would run.
    form.CBPort->setCurrentIndex(0);
    Pick(form.CBPort, 1);
    QCOMPARE(form.Logic().Port()->Name(), second.SlavePath().toStdString());

    form.BtnStart->click();
    // Both hosts write, but just the chosen port may show its text.
    first.Write("first");
    second.Write("second");
    QTRY_COMPARE(Row(1), Padded("second"));
    // Gives bytes from the port that was not chosen time to turn up before the row is checked
    // again.
    Pump(100);
    QCOMPARE(Row(1), Padded("second"));
  }

  void busyPortAtStartRunsWithoutPort() {
    TTestPty pty;
    TSerialLinks candidates;
    candidates.push_back(std::make_unique<TDevicePortLink>(pty.SlavePath()));
    TForm1 form(std::move(candidates));
    // The port is still free here, so discovery lists it; it becomes busy afterwards, and the
    // failure falls on Start.
    QVERIFY(form.FormCreate());
    form.show();
    {
      QSerialPort holder(pty.SlavePath());
      QVERIFY(holder.open(QIODevice::ReadWrite));
      TMessageWatch watch;
      // The click returns once the message box has been answered, so the results below need no
      // waiting.
      form.BtnStart->click();
      QCOMPARE(watch.seen, 1);
      QCOMPARE(watch.text, QString("Error: Serial Port could not be opened."));
      QCOMPARE(watch.icon, QMessageBox::Information);
      QCOMPARE(watch.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Running without port: the running state in every respect but the port.
    QVERIFY(form.Logic().Running());
    QVERIFY(!form.Logic().Port()->IsOpen());
    QCOMPARE(form.BtnStart->text(), QString("Stop"));
    QVERIFY(!form.CBPort->isEnabled() && !form.CBBaud->isEnabled() && !form.CBCols->isEnabled() && !form.CBRows->isEnabled());
    QVERIFY(form.LBLStatus1->isEnabled());
    QCOMPARE(form.LBLStatDat2->text(), QString("128"));
    QVERIFY(form.CursorTimer->isActive());
    // (12, 12) lies one pixel outside the cursor block, which begins at (13, 13), so it stays lime
    // in both phases of the blink. (5, 5) is the top left corner of the panel's edge.
    QCOMPARE(form.PanelImage().pixel(12, 12), kLime);
    QCOMPARE(form.PanelImage().pixel(5, 5), kGray);
    // The holder went out of scope above, so the port is free again. That the text still does not
    // appear shows that a failed open is not retried while running.
    pty.Write("lost");
    Pump(100);
    QCOMPARE(Row(1), Padded(""));

    // Counts a box that should not come, and answers it if it does, so that the test fails instead
    // of hanging.
    TMessageWatch none;
    form.BtnStart->click();
    Pump(50);
    QCOMPARE(none.seen, 0);
    QVERIFY(!form.Logic().Running());
    QCOMPARE(form.BtnStart->text(), QString("Start"));
    QVERIFY(form.CBPort->isEnabled() && form.CBRows->isEnabled());
    QVERIFY(!form.CursorTimer->isActive());
    QVERIFY(AllFace(form.PanelImage()));
  }

  void startStopStartResetsEverything() {
    TRig rig(TLinkKind::Virtual);
    rig.Start();
    // Text, every setting away from its reset value, a user glyph, and a command left incomplete.
    rig.host->Write(QByteArray("Hi") + "\xFE" "C" "\xFE" "Q" "\xFE" "J" "\xFE" "T" "\xFE" "F" "\xFE" "W" "\xFE" "P" "\x20" +
                    QByteArray("\xFE" "N\x00\x1F\x1F\x1F\x1F\x1F\x1F\x1F\x1F", 11) + "\xFE" "G\x05");
    // 'G' takes a column and a row. Just the column is sent, so 0xFE, 'G' and 0x05 stay pending,
    // which makes 3.
    QTRY_COMPARE(rig.logic().RxPending().count, uint8_t(3));
    QCOMPARE(rig.form->LBLStatDat1->text(), QString("Off"));
    QVERIFY(LcdState.lineWrap && LcdState.autoScroll && LcdState.underlineCursor && !LcdState.blockCursor);

    rig.Stop();
    QCOMPARE(rig.form->LBLStatDat1->text(), QString());
    QCOMPARE(rig.form->LBLStatDat2->text(), QString());
    QCOMPARE(rig.form->LBLStatDat3->text(), QString());
    QVERIFY(!rig.form->LBLStatus1->isEnabled() && !rig.form->LBLStatus3->isEnabled());
    QVERIFY(rig.form->CBPort->isEnabled() && rig.form->CBBaud->isEnabled() && rig.form->CBCols->isEnabled());
    QVERIFY(!rig.form->CursorTimer->isActive());
    QVERIFY(AllFace(rig.form->PanelImage()));

    rig.Start();
    // The pending bytes, the text and the settings must be back at their starting values, none of
    // them carried over from the first run.
    QCOMPARE(rig.logic().RxPending().count, uint8_t(0));
    QCOMPARE(Row(1), Padded(""));
    QVERIFY(!LcdState.lineWrap && !LcdState.autoScroll && !LcdState.underlineCursor && LcdState.blockCursor);
    QCOMPARE(rig.form->LBLStatDat1->text(), QString(" On"));
    QCOMPARE(rig.form->LBLStatDat2->text(), QString("128"));
    QCOMPARE(rig.form->LBLStatDat3->text(), QString("Off"));
    // Had the incomplete command survived, these would be its arguments.
    rig.host->Write(QByteArray("\x00X", 2));
    QTRY_COMPARE(Row(1), Padded(QByteArray("\x00X", 2)));
    // Slot 0 is the character generator's again, not the glyph defined in the first run.
    QVERIFY(CharGen[0].rows[0] != 0xFFC0);
  }

  void choicesTakeEffectAtTheNextStart_data() {
    QTest::addColumn<int>("colsIndex");
    QTest::addColumn<int>("rowsIndex");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // The first two numbers are positions in the drop-down lists (16, 20, 40 and 2, 4), the last
    // two the size they should lead to.
    QTest::newRow("16x2") << 0 << 0 << 16 << 2;
    QTest::newRow("20x4") << 1 << 1 << 20 << 4;
    QTest::newRow("40x2") << 2 << 0 << 40 << 2;
    QTest::newRow("40x4") << 2 << 1 << 40 << 4;
  }
  void choicesTakeEffectAtTheNextStart() {
    QFETCH(int, colsIndex);
    QFETCH(int, rowsIndex);
    QFETCH(int, columns);
    QFETCH(int, rows);
    TRig rig(TLinkKind::Virtual);
    Pick(rig.form->CBCols, colsIndex);
    Pick(rig.form->CBRows, rowsIndex);
    // A pick while stopped draws nothing; the new size reaches LcdState at Start.
    QVERIFY(AllFace(rig.form->PanelImage()));
    rig.Start();
    QCOMPARE(int(LcdState.columns), columns);
    QCOMPARE(int(LcdState.rows), rows);
    const QImage& image = rig.form->PanelImage();
    // The panel's last pixel: 12 pixels per column and 18 per row plus a fixed border. For 20 x 4
    // that is (258, 88), for 16 x 2 it is (210, 52).
    const int right = 12 * columns + 18;
    const int bottom = 18 * rows + 16;
    // The corner still belongs to the gray edge, and one pixel further right or down is window
    // face. Together the three checks pin the size to the pixel.
    QCOMPARE(image.pixel(right, bottom), kGray);
    QCOMPARE(image.pixel(right + 1, bottom), FaceColour());
    QCOMPARE(image.pixel(right, bottom + 1), FaceColour());
    // Six pixels in from the corner, past the last character cell, where the panel's background
    // shows whatever the cells hold. For 20 x 4 this is (252, 82).
    QCOMPARE(image.pixel(12 * columns + 12, 18 * rows + 10), kLime);
    // Disabled while running: the size cannot change under a running emulation.
    for (QComboBox* c : {rig.form->CBPort, rig.form->CBBaud, rig.form->CBCols, rig.form->CBRows}) QVERIFY(!c->isEnabled());
  }

  void speedChoiceSetsTheLine_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("speed");
    // The expected value is the termios constant and not the rate itself, because cfgetospeed
    // returns such a constant.
    QTest::newRow("1200") << 0 << int(B1200);
    QTest::newRow("4800") << 2 << int(B4800);
    // -1 means that no pick is made, so the box keeps its preset entry.
    QTest::newRow("19200 by default") << -1 << int(B19200);
  }
  void speedChoiceSetsTheLine() {
    QFETCH(int, index);
    QFETCH(int, speed);
    TRig rig(TLinkKind::Device);
    if (index >= 0) Pick(rig.form->CBBaud, index);
    rig.Start();
    QVERIFY(rig.logic().Port()->IsOpen());
    // The line format a pseudo-terminal's slave was given is visible on its master.
    termios line{};
    QCOMPARE(tcgetattr(rig.host->Fd(), &line), 0);
    QCOMPARE(int(cfgetospeed(&line)), speed);
    // Eight data bits, no parity, one stop bit, and neither hardware nor XON/XOFF flow control.
    // ISTRIP would cut the top bit off, and IXON would swallow 0x11 and 0x13 instead of passing
    // them on.
    QCOMPARE(int(line.c_cflag & CSIZE), int(CS8));
    QCOMPARE(int(line.c_cflag & (PARENB | CSTOPB | CRTSCTS)), 0);
    QCOMPARE(int(line.c_iflag & (IXON | IXOFF | ISTRIP | INPCK)), 0);
  }

  void commandSplitOverTwoBlocks_data() { AddKinds(); }
  void commandSplitOverTwoBlocks() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    rig.host->Write("ab\xFE");
    // Waits until the lone 0xFE has been taken in before the rest is written; otherwise both
    // writes could arrive as one block and the split would not be tested.
    QTRY_COMPARE(rig.logic().RxPending().count, uint8_t(1));
    QCOMPARE(Row(1), Padded("ab"));
    rig.host->Write("G\x05\x02Z");
    // Column 5 of row 2 puts four blanks before the Z.
    QTRY_COMPARE(Row(2), Padded("    Z"));
    QCOMPARE(Row(1), Padded("ab"));
  }

  void replyIsSentBeforeTheTextIsDrawn() {
    // A port that records what the display holds when a reply goes out.
    class TRecordingLink : public TSerialLink {
     public:
      std::string Name() const override { return "COM1"; }
      bool Open(uint32_t) override { return open = true; }
      void Close() override { open = false; }
      bool IsOpen() const override { return open; }
      void SendByte(uint8_t byte) override {
        sent.append(static_cast<char>(byte));
        // Taken inside the send call, so it shows the display as it was at the moment of the
        // reply.
        rowAtSend = Row(1);
      }
      // Hands the bytes to the receiver directly, without a port or an event loop, so the checks
      // after a Feed need no waiting.
      void Feed(const QByteArray& bytes) { Deliver(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()); }
      bool open = false;
      QByteArray sent;
      QByteArray rowAtSend;
    };
    auto owned = std::make_unique<TRecordingLink>();
    // Ownership moves to the form through the candidates; the plain pointer stays valid as long as
    // the form lives.
    TRecordingLink* link = owned.get();
    TSerialLinks candidates;
    candidates.push_back(std::move(owned));
    TForm1 form(std::move(candidates));
    QVERIFY(form.FormCreate());
    form.BtnStart->click();
    // Query and text come in one block. The reply 0x05 must go out while row 1 is still blank, and
    // ABC must be there once Feed returns.
    link->Feed("\xFE" "7ABC");
    QCOMPARE(link->sent, QByteArray("\x05"));
    QCOMPARE(link->rowAtSend, Padded(""));
    QCOMPARE(Row(1), Padded("ABC"));
    // A status change is shown, never sent.
    link->Feed("\xFE" "F");
    QCOMPARE(link->sent, QByteArray("\x05"));
    QCOMPARE(form.LBLStatDat1->text(), QString("Off"));
  }

  void replyReachesTheHost_data() { AddKinds(); }
  void replyReachesTheHost() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    // Text between two queries must cost neither reply: two bytes 0x05 come back and just "ok" is
    // displayed.
    rig.host->Write("\xFE" "7ok\xFE" "7");
    QCOMPARE(rig.host->Read(2, 3000), QByteArray("\x05\x05"));
    QCOMPARE(Row(1), Padded("ok"));
  }

  void statusCommandRewritesAllLabels_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("backlight off") << QByteArray("\xFE" "F") << QStringList({"Off", "128", "Off"});
    // The length is given because the argument is a NUL, which would be lost from a plain C
    // string.
    QTest::newRow("backlight on") << QByteArray("\xFE" "B\x00", 3) << QStringList({" On", "128", "Off"});
    QTest::newRow("contrast 7") << QByteArray("\xFE" "P\x07") << QStringList({" On", "  7", "Off"});
    QTest::newRow("contrast 255") << QByteArray("\xFE" "P\xFF") << QStringList({" On", "255", "Off"});
    QTest::newRow("gpo on") << QByteArray("\xFE" "W") << QStringList({" On", "128", " On"});
    QTest::newRow("gpo off") << QByteArray("\xFE" "V") << QStringList({" On", "128", "Off"});
  }
  void statusCommandRewritesAllLabels() {
    QFETCH(QByteArray, command);
    QFETCH(QStringList, labels);
    TRig rig(TLinkKind::Virtual);
    rig.Start();
    // Some rows expect exactly the values shown after Start, such as " On", "128", "Off".
    // Overwriting the labels first proves that the command rewrote them.
    rig.form->SetStatusValues("x", "y", "z");
    rig.host->Write(command);
    QTRY_COMPARE(rig.form->LBLStatDat1->text(), labels[0]);
    QCOMPARE(rig.form->LBLStatDat2->text(), labels[1]);
    QCOMPARE(rig.form->LBLStatDat3->text(), labels[2]);
    // The value labels end at x = 105 of the status group whatever their width.
    for (QLabel* l : {rig.form->LBLStatDat1, rig.form->LBLStatDat2, rig.form->LBLStatDat3}) {
      // QRect::right() is the last pixel inside the rectangle, so the edge is one further.
      QCOMPARE(l->geometry().right() + 1, 105);
      QCOMPARE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
    }
  }

  void everyByteValuePassesUnchanged_data() { AddKinds(); }
  void everyByteValuePassesUnchanged() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    // NUL, CR, LF, XON, XOFF, DEL and the top half: no line discipline may touch them.
    const QByteArray text("\x00\x0D\x0A\x11\x13\x7F\x80\x04\x03\xFF", 10);
    rig.host->Write(text);
    QTRY_COMPARE(Row(1), Padded(text));
  }

  void bytesWhileStoppedNeverReachTheIntake_data() { AddKinds(); }
  void bytesWhileStoppedNeverReachTheIntake() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    // Written before the first Start; the row must later hold "1" alone.
    rig.host->Write("before");
    Pump(100);
    rig.Start();
    rig.host->Write("1");
    QTRY_COMPARE(Row(1), Padded("1"));
    rig.Stop();
    // A complete cursor command and text. Had any of it been kept, the "2" after the next Start
    // would stand elsewhere or have company.
    rig.host->Write("\xFE" "Gxx" "while stopped");
    Pump(100);
    rig.Start();
    rig.host->Write("2");
    QTRY_COMPARE(Row(1), Padded("2"));
    // Leftover bytes might arrive after the "2", so the row is checked a second time.
    Pump(50);
    QCOMPARE(Row(1), Padded("2"));
    QCOMPARE(rig.logic().RxPending().count, uint8_t(0));
  }

  // Whether the link has already taken the host's connection or line when the early bytes come
  // decides where they wait at Start: in the toolkit, in the kernel, or in a pending connection.
  void bytesSentBeforeStartAreDiscarded_data() {
    QTest::addColumn<TLinkKind>("kind");
    QTest::addColumn<bool>("settled");
    // Two rows per kind: the early bytes are sent either straight after the window opens or after
    // the event loop has run for a while.
    for (TLinkKind k : {TLinkKind::Device, TLinkKind::Virtual, TLinkKind::Tcp}) {
      QTest::addRow("%s, at once", LinkKindName(k)) << k << false;
      QTest::addRow("%s, after the loop ran", LinkKindName(k)) << k << true;
    }
  }
  void bytesSentBeforeStartAreDiscarded() {
    QFETCH(TLinkKind, kind);
    QFETCH(bool, settled);
    TRig rig(kind);
    if (settled) Pump(50);
    rig.host->Write("EARLY");
    rig.Start();
    // The early text gets time to appear before the row is required to be blank.
    Pump(100);
    QCOMPARE(Row(1), Padded(""));
    rig.host->Write("late");
    QTRY_COMPARE(Row(1), Padded("late"));
  }

  void hostHangsUpAndReconnects_data() {
    // Device ports have their own test, deviceThatGoesAwayIsClosedAndTheNextStartWorks, since
    // there the port closes and takes a new Start.
    QTest::addColumn<TLinkKind>("kind");
    QTest::newRow("virtual") << TLinkKind::Virtual;
    QTest::newRow("tcp") << TLinkKind::Tcp;
  }
  void hostHangsUpAndReconnects() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    rig.host->Write("A");
    QTRY_COMPARE(Row(1), Padded("A"));
    rig.host->HangUp();
    // Gone quietly: no message, no spinning.
    TMessageWatch none;
    {
      TActivationCount activations;
      Idle(500);
      // A descriptor whose other end has gone stays ready for reading, so a notifier left on would
      // wake the loop without pause. Fewer than 50 activations in 500 ms means less than one every
      // 10 ms.
      QVERIFY2(activations.Count() < 50, qPrintable(QString("the window spins after the host went away: %1 activations")
                                                         .arg(activations.Count())));
    }
    QCOMPARE(none.seen, 0);
    QVERIFY(rig.logic().Running());
    rig.host->Connect();
    rig.host->Write("B\xFE" "7");
    QCOMPARE(rig.host->Read(1, 3000), QByteArray("\x05"));
    // The display is kept across the hang-up: B follows the A written by the previous connection.
    QCOMPARE(Row(1), Padded("AB"));
    // A host that connects again at once is not taken for a second host.
    for (int i = 0; i < 20; ++i) {
      rig.host->HangUp();
      rig.host->Connect();
      rig.host->Write("\xFE" "7");
      QCOMPARE(rig.host->Read(1, 3000), QByteArray("\x05"));
    }
  }

  // Half a command left by a host that went away must not eat the next host's first byte.
  void halfCommandDoesNotOutliveItsHost_data() {
    QTest::addColumn<TLinkKind>("kind");
    for (TLinkKind k : {TLinkKind::Virtual, TLinkKind::Tcp}) QTest::newRow(LinkKindName(k)) << k;
  }
  void halfCommandDoesNotOutliveItsHost() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    rig.host->Write("A\xFE");
    QTRY_COMPARE(Row(1), Padded("A"));
    // The half command must have been taken in before the host leaves, or there would be nothing
    // to drop.
    QTRY_COMPARE(int(rig.logic().RxPending().count), 1);
    rig.host->HangUp();
    QTRY_COMPARE(int(rig.logic().RxPending().count), 0);
    rig.host->Connect();
    rig.host->Write("BC");
    // Text already shown stays; the half command alone is dropped. Had 0xFE survived, 'B' would
    // have become the backlight command with 'C' as its argument, and the row would still read
    // "A".
    QTRY_COMPARE(Row(1), Padded("ABC"));
  }

  // The probe's flood: a host asks for replies at full speed and never reads them. Replies that
  // find no room are dropped at once, so what the host sends next is still shown promptly; with a
  // wait per reply the window stayed frozen for good.
  void hostThatNeverReadsDoesNotFreezeTheWindow_data() { AddKinds(); }
  void hostThatNeverReadsDoesNotFreezeTheWindow() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    const QByteArray queries = QByteArray("\xFE" "7").repeated(4096);
    for (int i = 0; i < 60; ++i) rig.host->Write(queries);  // 245,760 queries, none read
    rig.host->Write("Z");
    // Z is last in the stream, so it appears only after the queries before it have been dealt
    // with; the 10 seconds are the limit for that.
    QTRY_COMPARE_WITH_TIMEOUT(Row(1), Padded("Z"), 10000);
    // A socket's buffers take all of these replies; a pty's and a device queue's do not.
    if (kind == TLinkKind::Tcp) return;
    // The count of dropped replies is kept in the concrete link classes and not in the common
    // interface, hence the casts.
    if (auto* watched = dynamic_cast<TWatchedLink*>(rig.logic().Port())) {
      QVERIFY(watched->Counters().repliesDropped > 0);
    } else if (auto* device = dynamic_cast<TDevicePortLink*>(rig.logic().Port())) {
      QVERIFY(device->RepliesDropped() > 0);
    }
  }

  // A text flood: reading is bounded per event, so the window's other events (a timer here) still
  // run while the stream is being handled, not only once it is all in.
  void floodLeavesTheEventLoopAnswering_data() {
    QTest::addColumn<TLinkKind>("kind");
    // These two kinds use a TWatchedLink, whose bytesIn counter the test needs to follow the
    // flood.
    for (TLinkKind k : {TLinkKind::Virtual, TLinkKind::Tcp}) QTest::newRow(LinkKindName(k)) << k;
  }
  void floodLeavesTheEventLoopAnswering() {
    QFETCH(TLinkKind, kind);
    TRig rig(kind);
    rig.Start();
    auto* watched = dynamic_cast<TWatchedLink*>(rig.logic().Port());
    QVERIFY(watched);
    constexpr uint64_t kTotal = 2 * 1000 * 1000;
    const int fd = rig.host->Fd();
    // Writing happens on a second thread because WriteAll may wait for room while the window reads
    // on this one. The thread uses the host's descriptor, so the host has to live until the join.
    std::thread writer([fd] {
      const std::string text(65536, 'x');
      std::string error;
      // Chunks of 65,536 bytes; 30 of them make 1,966,080, and the min() cuts the last one to the
      // remaining 33,920 so that exactly kTotal bytes are sent.
      for (uint64_t done = 0; done < kTotal; done += text.size()) {
        if (!WriteAll(fd, text.data(), static_cast<size_t>(std::min<uint64_t>(text.size(), kTotal - done)), 30000,
                      &error)) {
          return;
        }
      }
    });
    int ticksDuringFlood = 0;
    QTimer probe;
    probe.setInterval(5);
    connect(&probe, &QTimer::timeout, [&] {
      const uint64_t in = watched->Counters().bytesIn;
      // Counts a tick only when part of the flood is in and part is still to come, so ticks before
      // the first byte and after the last prove nothing and are left out.
      if (in > 0 && in < kTotal) ++ticksDuringFlood;
    });
    probe.start();
    QTRY_VERIFY_WITH_TIMEOUT(watched->Counters().bytesIn >= kTotal, 60000);
    writer.join();
    QVERIFY2(ticksDuringFlood >= 3, qPrintable(QString("the timer ran %1 times during the flood").arg(ticksDuringFlood)));
  }

  void deviceThatGoesAwayIsClosedAndTheNextStartWorks() {
    // The port is reached through a link, so that it can lead to a new line after the old one is gone.
    QTemporaryDir dir;
    const QString link = dir.filePath("tty");
    auto pty = std::make_unique<TTestPty>();
    QVERIFY(QFile::link(pty->SlavePath(), link));
    TSerialLinks candidates;
    candidates.push_back(std::make_unique<TDevicePortLink>(link));
    TForm1 form(std::move(candidates));
    QVERIFY(form.FormCreate());
    form.BtnStart->click();
    pty->Write("A");
    QTRY_COMPARE(Row(1), Padded("A"));
    TMessageWatch none;
    {
      TActivationCount activations;
      // Closes the master side, which is how the device disappears. It happens within the life of
      // the activation counter, so wake-ups it causes are counted.
      pty.reset();
      Idle(500);
      QVERIFY2(activations.Count() < 50, qPrintable(QString("the window spins after the device went away: %1 activations")
                                                         .arg(activations.Count())));
    }
    // The port closes by itself, yet the emulation goes on running, so the next click is a Stop
    // and the one after it a Start.
    QVERIFY(!form.Logic().Port()->IsOpen());
    QVERIFY(form.Logic().Running());
    form.BtnStart->click();
    QCOMPARE(none.seen, 0);

    pty = std::make_unique<TTestPty>();
    // QFile::link does not replace an existing file, so the old link has to go first. The
    // candidate's path stays the same and now leads to the new line.
    QFile::remove(link);
    QVERIFY(QFile::link(pty->SlavePath(), link));
    form.BtnStart->click();
    QVERIFY(form.Logic().Port()->IsOpen());
    pty->Write("B");
    QTRY_COMPARE(Row(1), Padded("B"));
  }

  void secondTcpHostIsTurnedAway() {
    TRig rig(TLinkKind::Tcp);
    rig.Start();
    const QString address = QString::fromStdString(rig.logic().Port()->Name());
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(address.section(':', -1).toUInt()));
    // The socket leaves this state when connecting begins, so coming back to it means that the
    // connection has ended.
    QTRY_VERIFY(second.state() == QAbstractSocket::UnconnectedState);
    rig.host->Write("still here");
    QTRY_COMPARE(Row(1), Padded("still here"));
  }

  void blocksAreAtMost2048Bytes_data() { AddKinds(); }
  void blocksAreAtMost2048Bytes() {
    QFETCH(TLinkKind, kind);
    TSerialLinks candidates;
    auto host = THost::Make(kind, &candidates);
    // The link is tested on its own, without a form; the candidates list keeps owning it.
    TSerialLink& link = *candidates.front();
    QByteArray got;
    uint32_t largest = 0;
    // Set before Open, so that no block can arrive without a receiver.
    link.SetReceiveData([&](const uint8_t* data, uint32_t size) {
      largest = std::max(largest, size);
      got.append(reinterpret_cast<const char*>(data), size);
    });
    QVERIFY(link.Open(19200));
    QByteArray sent;
    // 7 and 256 have no common factor, so the pattern runs through the 256 byte values before it
    // repeats: 0, 7, 14 and so on, with i = 37 giving 259, which wraps to 3. Altered or reordered
    // bytes show up in the comparison.
    for (int i = 0; i < 20000; ++i) sent.append(static_cast<char>((i * 7) & 0xFF));
    host->Write(sent);
    QTRY_COMPARE(got.size(), sent.size());
    QCOMPARE(got, sent);
    // With this limit the 20,000 bytes need at least 10 blocks, so the receiver must not expect
    // one write to arrive as one block.
    QVERIFY(largest <= 2048);
    link.Close();
    // A closed link must deliver nothing more, even though its receiver is still set.
    host->Write("after close");
    Pump(100);
    QCOMPARE(got.size(), sent.size());
  }

  void repaintRedrawsThePanelOnlyWhileRunning() {
    TRig rig(TLinkKind::Virtual);
    QImage& image = rig.form->PanelImage();
    image.fill(Qt::red);
    // repaint() runs the paint handler before it returns, so the image can be checked right away.
    rig.form->PaintBox->repaint();
    QCOMPARE(image.pixel(5, 5), qRgb(255, 0, 0));  // stopped: nothing is drawn

    image.fill(FaceColour());
    rig.Start();
    // 'T' turns the block cursor off. Otherwise a blink between the copy and the comparison would
    // change pixels and fail the test.
    rig.host->Write("\xFE" "T" "\xFF");
    QTRY_COMPARE(Row(1), Padded("\xFF"));
    Pump(50);
    // A separate copy, because image refers to the form's own picture, which is spoiled next.
    const QImage drawn = image.copy();
    {
      QPainter spoil(&image);
      // A QRect made from two points includes both corners, and these are the panel's first and
      // last pixels: 12 * 20 + 18 = 258 and 18 * 4 + 16 = 88.
      spoil.fillRect(QRect(QPoint(5, 5), QPoint(258, 88)), Qt::red);  // the 20 x 4 panel
    }
    rig.form->PaintBox->repaint();  // as when the window is uncovered
    QCOMPARE(image, drawn);
    // QImage compares formats as well as pixels, so the grabbed picture is converted first.
    QCOMPARE(rig.form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
  }

  void closingWhileRunningClosesThePort() {
    TRig rig(TLinkKind::Device);
    rig.Start();
    // Fetched before closing. The rig still owns the form after close(), so the pointer remains
    // valid for the checks.
    TSerialLink* port = rig.logic().Port();
    QVERIFY(port->IsOpen());
    rig.form->close();
    QVERIFY(!port->IsOpen());
    QVERIFY(!rig.form->CursorTimer->isActive());
  }

  void cursorTickBlinksTheBlock() {
    TRig rig(TLinkKind::Virtual);
    QCOMPARE(rig.form->CursorTimer->interval(), 500);
    QVERIFY(rig.form->CursorTimer->isActive());  // enabled from creation
    rig.Start();
    const QImage& image = rig.form->PanelImage();
    // Cell (1, 1) is blank; the block covers (13, 13) to (22, 26).
    QCOMPARE(image.pixel(13, 13), kLime);
    // The tick is called directly, which spares the test a wait of 500 ms and makes the phase
    // certain: the first tick turns the block black, the second turns it back.
    rig.logic().CursorTimerTimer();
    QCOMPARE(image.pixel(13, 13), kBlack);
    QCOMPARE(image.pixel(22, 26), kBlack);
    rig.logic().CursorTimerTimer();
    QCOMPARE(image.pixel(13, 13), kLime);
  }

  void demoPlaysThroughTheVirtualPort() {
    TRig rig(TLinkKind::Virtual);
    rig.Start();
    QProcess demo;
    // The demo runs as a process of its own and opens the port by the name that the window lists.
    demo.start(GLIMR_DEMO, {"--fast", QString::fromStdString(rig.logic().Port()->Name())});
    QVERIFY(demo.waitForStarted());
    // The window must keep reading while the demo plays.
    QTRY_VERIFY_WITH_TIMEOUT(demo.state() == QProcess::NotRunning, 60000);
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    QVERIFY(demo.readAllStandardOutput().contains("the reply to 0xFE '7' is 5"));
    // The demo's last command must have been complete, with no byte left waiting for arguments.
    QCOMPARE(rig.logic().RxPending().count, uint8_t(0));
  }

  void layout() {
    TRig rig(TLinkKind::Virtual);
    TForm1& f = *rig.form;
    QCOMPARE(f.windowTitle(), QString(GLIMR_WINDOW_CAPTION));
    QCOMPARE(f.size(), QSize(504, 371));
    // Equal limits keep the user from resizing the window.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QCOMPARE(f.font().family(), QString("MS Sans Serif"));
    QCOMPARE(f.font().pixelSize(), 13);
    // font() returns the family asked for, while QFontInfo returns the one the system really uses.
    // Widths measured below depend on the latter.
    QCOMPARE(QFontInfo(f.font()).family(), QString("Liberation Sans"));
    struct TPlace {
      QWidget* w;
      const char* name;
      QWidget* parent;
      QRect rect;
    };
    // Positions are relative to the parent in the third column, so those of the labels and boxes
    // count from the corner of their group. The value labels end at 102 + 3 = 105.
    const TPlace places[] = {
        {f.PaintBox, "PaintBox", &f, {0, 0, 505, 113}},
        {f.BtnStart, "BtnStart", &f, {8, 332, 75, 25}},
        {f.GroupConfig, "GroupConfig", &f, {16, 128, 185, 185}},
        {f.LBLPort, "LBLPort", f.GroupConfig, {16, 30, 27, 16}},
        {f.CBPort, "CBPort", f.GroupConfig, {96, 24, 73, 24}},
        {f.LBLBaud, "LBLBaud", f.GroupConfig, {16, 68, 71, 16}},
        {f.CBBaud, "CBBaud", f.GroupConfig, {96, 65, 73, 24}},
        {f.LBLCols, "LBLCols", f.GroupConfig, {16, 108, 55, 16}},
        {f.CBCols, "CBCols", f.GroupConfig, {96, 105, 73, 24}},
        {f.LBLRows, "LBLRows", f.GroupConfig, {16, 148, 37, 16}},
        {f.CBRows, "CBRows", f.GroupConfig, {96, 145, 73, 24}},
        {f.GroupStatus, "GroupStatus", &f, {368, 132, 121, 101}},
        {f.LBLStatDat1, "LBLStatDat1", f.GroupStatus, {102, 24, 3, 16}},
        {f.LBLStatDat2, "LBLStatDat2", f.GroupStatus, {102, 48, 3, 16}},
        {f.LBLStatDat3, "LBLStatDat3", f.GroupStatus, {102, 72, 3, 16}},
    };
    for (const TPlace& p : places) {
      QCOMPARE(p.w->objectName(), QString(p.name));
      QCOMPARE(p.w->parentWidget(), p.parent);
      QCOMPARE(p.w->geometry(), p.rect);
    }
    QCOMPARE(f.BtnStart->text(), QString("Start"));
    QCOMPARE(f.GroupConfig->title(), QString("Configuration"));
    QCOMPARE(f.GroupStatus->title(), QString("Status"));
    const QStringList captions = {"Port:", "Port Speed:", "Columns:", "Rows:"};
    QCOMPARE(QStringList({f.LBLPort->text(), f.LBLBaud->text(), f.LBLCols->text(), f.LBLRows->text()}), captions);
    // The captions fit their labels with the substituted font.
    for (QLabel* l : {f.LBLPort, f.LBLBaud, f.LBLCols, f.LBLRows})
      QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width() + 2, qPrintable(l->text()));

    // The trailing blanks belong to the captions and count towards the label widths checked below.
    const QStringList status = {"Backlight:   ", "Contrast:    ", "GPO:         "};
    const QList<QLabel*> statusLabels = {f.LBLStatus1, f.LBLStatus2, f.LBLStatus3};
    for (int i = 0; i < 3; ++i) {
      QLabel* l = statusLabels[i];
      QCOMPARE(l->text(), status[i]);
      // The lines are 24 pixels apart, at 24, 48 and 72, level with the value labels beside them.
      QCOMPARE(l->geometry().topLeft(), QPoint(16, 24 + 24 * i));
      QCOMPARE(l->width(), l->fontMetrics().horizontalAdvance(status[i]));
      QVERIFY(!l->isEnabled());
    }

    QCOMPARE(Items(f.CBBaud), QStringList({"1200", "2400", "4800", "9600", "19200"}));
    QCOMPARE(f.CBBaud->currentIndex(), 4);
    QCOMPARE(Items(f.CBCols), QStringList({"16", "20", "40"}));
    QCOMPARE(f.CBCols->currentIndex(), 1);
    QCOMPARE(Items(f.CBRows), QStringList({"2", "4"}));
    QCOMPARE(f.CBRows->currentIndex(), 1);
    for (QComboBox* c : {f.CBPort, f.CBBaud, f.CBCols, f.CBRows}) QVERIFY(!c->isEditable());

    // Tab order: the button, then the four choices.
    QWidget* chain[] = {f.BtnStart, f.CBPort, f.CBBaud, f.CBCols, f.CBRows};
    // Four steps along five widgets. The focus chain also contains widgets that take no focus, and
    // these are passed over, as the Tab key does.
    for (int i = 0; i + 1 < 5; ++i) {
      QWidget* next = chain[i]->nextInFocusChain();
      while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
      QCOMPARE(next, chain[i + 1]);
    }
    QVERIFY(AllFace(f.PanelImage()));
    QCOMPARE(f.palette().color(QPalette::Window).rgb(), FaceColour());
  }

  // The closed box is 73 pixels wide: a long item loses its start, never its number.
  void closedPortBoxShowsTheEndOfItsItem_data() {
    // The whole name of the port, and the ending that has to remain readable in the narrow box.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("visible");
    QTest::newRow("short") << "COM1" << "COM1";
    QTest::newRow("pseudo-terminal") << "/dev/pts/123" << "/123";
    QTest::newRow("listener") << "127.0.0.1:45678" << "678";
  }
  void closedPortBoxShowsTheEndOfItsItem() {
    QFETCH(QString, item);
    QFETCH(QString, visible);
    // A link that always opens and has no port behind it, so that any name can be put in the list.
    class TNamedLink : public TSerialLink {
     public:
      explicit TNamedLink(const QString& name) : name_(name.toStdString()) {}
      std::string Name() const override { return name_; }
      bool Open(uint32_t) override { return open_ = true; }
      void Close() override { open_ = false; }
      bool IsOpen() const override { return open_; }
      void SendByte(uint8_t) override {}

     private:
      std::string name_;
      bool open_ = false;
    };
    TSerialLinks candidates;
    candidates.push_back(std::make_unique<TNamedLink>(item));
    TForm1 form(std::move(candidates));
    QVERIFY(form.FormCreate());
    form.show();
    auto* box = static_cast<TElidingComboBox*>(form.CBPort);
    QCOMPARE(box->geometry(), QRect(96, 24, 73, 24));
    const QString shown = box->ShownText();
    QVERIFY2(shown.endsWith(visible), qPrintable(shown));
    QVERIFY(shown == item || (shown.startsWith(QChar(0x2026)) && item.endsWith(shown.mid(1))));
    QCOMPARE(box->toolTip(), item);
    // The whole path or address can be copied from the list's context menu.
    QMenu* menu = form.MakePortMenu(&form);
    QAction* copy = menu->findChild<QAction*>("CopyPortItem");
    QVERIFY(copy && copy->isEnabled());
    QCOMPARE(copy->text(), QString("Copy port name"));
    // Emptied first, so that text left from an earlier row cannot pass for the copied one.
    QApplication::clipboard()->clear();
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), item);
    QCOMPARE(box->contextMenuPolicy(), Qt::CustomContextMenu);
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // The shortened text must fit the edit field as the style lays it out, with 2 pixels to spare;
    // otherwise it would be clipped after all.
    QVERIFY(box->fontMetrics().horizontalAdvance(shown) <= field.width() - 2);
  }

  void comPortNames_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    // The number is written in plain decimal without padding, so two-digit ports simply get longer
    // names.
    QTest::newRow("1") << 1 << "COM1";
    QTest::newRow("7") << 7 << "COM7";
    QTest::newRow("12") << 12 << "COM12";
    QTest::newRow("16") << 16 << "COM16";
  }
  void comPortNames() {
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(ComPortName(number)), name);
  }
};

int main(int argc, char** argv) {
  // Comes before the QApplication because Qt reads environment variables, such as the choice of
  // platform plugin, while that object is being built.
  PrepareEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Glimr");
  // Needs the application object, and must run before the first form is made so that the layout
  // tests measure with the final look.
  PrepareApplicationLook(app);
  TWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
