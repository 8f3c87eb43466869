// The window's panel views beyond the plain window: the zoom (option, keys, menu) and the darker
// glass of the backlight view, as the real widgets show them, with a host on a virtual port.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "tests/win/qt/hosts.h"
#include "win/logic/layout.h"
#include "win/logic/panel_view.h"
#include "win/qt/form1.h"

namespace {

// Joins a real form to a host on a virtual port, ready for a test to write bytes and look at the
// widgets. THost::Make fills the candidate links, which then move into the form. Start is clicked
// before the host connects, and the pump lets events run before the test body goes on. The form is
// declared after the host, so it is destroyed first.
struct TViewRig {
  std::unique_ptr<THost> host;
  std::unique_ptr<TForm1> form;
  explicit TViewRig(const TWindowOptions& options) {
    TSerialLinks candidates;
    host = THost::Make(TLinkKind::Virtual, &candidates);
    form = std::make_unique<TForm1>(std::move(candidates));
    // The options go in before FormCreate, so the form is created with the zoom and view under
    // test.
    form->Logic().SetViewOptions(options);
    // A constructor cannot report a failed test, so qFatal ends the program here.
    if (!form->FormCreate()) qFatal("no port");
    form->show();
    form->BtnStart->click();
    host->Connect();
    Pump(50);
  }
  // What the paint box shows on screen, drawn by its own paint.
  QImage Shown() const { return form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TWindowOptions Zoomed(int zoom, bool showBacklight = false) {
  TWindowOptions options;
  options.zoom = zoom;
  options.showBacklight = showBacklight;
  return options;
}

}  // namespace

class TZoomTest : public QObject {
  Q_OBJECT
 private slots:
  void everyPanelPixelIsABlock_data() {
    QTest::addColumn<int>("zoom");
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
    QTest::newRow("4") << 4;
  }
  void everyPanelPixelIsABlock() {
    QFETCH(int, zoom);
    TViewRig rig(Zoomed(zoom));
    // Text, then a move to column 1, row 2, then the bytes FF and 01 as characters, so that more
    // than plain letters is compared.
    rig.host->Write("\xFE" "THello\xFE" "G\x01\x02\xFF\x01 zoom");
    QTRY_COMPARE(rig.form->Logic().RxPending().count, uint8_t(0));
    Pump(100);
    const QImage shown = rig.Shown();
    const QImage& panel = rig.form->PanelImage();
    QCOMPARE(shown.size(), panel.size() * zoom);
    // Integer division maps a screen pixel back to its panel pixel: at zoom 3, x 0 to 2 give 0 and
    // x 3 gives 1. QFAIL returns at the first mismatch.
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != panel.pixel(x / zoom, y / zoom))
          QFAIL(qPrintable(QString("pixel %1,%2 is not panel pixel %3,%4").arg(x).arg(y).arg(x / zoom).arg(y / zoom)));
  }

  // The panel grows from the top-left corner; every other control moves down by as much; zoom 1 is the
  // plain window again.
  void theKeysZoomTheWindowAndBack() {
    TViewRig rig(Zoomed(1));
    TForm1& f = *rig.form;
    QCOMPARE(f.size(), QSize(504, 371));
    QTest::keyClick(&f, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(rig.form->Logic().Zoom(), 2);
    // The width doubles from 504, but the height grows by one panel height: 371 + 113 = 484.
    QCOMPARE(f.size(), QSize(1008, 484));
    QCOMPARE(f.PaintBox->geometry(), QRect(0, 0, 1010, 226));
    QCOMPARE(f.BtnStart->geometry(), QRect(8, 332 + 113, 75, 25));
    QCOMPARE(f.GroupStatus->geometry(), QRect(368, 132 + 113, 121, 101));
    QCOMPARE(f.CBPort->geometry(), QRect(96, 24, 73, 24));  // inside its group, as before
    QTest::keyClick(&f, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(rig.form->Logic().Zoom(), 1);
    QCOMPARE(f.size(), QSize(504, 371));
    QCOMPARE(f.PaintBox->geometry(), QRect(0, 0, 505, 113));
    QCOMPARE(f.BtnStart->geometry(), QRect(8, 332, 75, 25));
    QCOMPARE(f.GroupStatus->geometry(), QRect(368, 132, 121, 101));
  }

  void theMenuShowsTheLogicsItems() {
    TViewRig rig(Zoomed(4));
    // The test owns the menu. Declared after the rig, it is deleted before the form that was
    // passed in.
    std::unique_ptr<QMenu> menu(rig.form->MakePanelMenu(rig.form.get()));
    QStringList texts;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    QCOMPARE(texts, QStringList({"Copy panel", "Save panel as PNG\u2026", "Save panel as PNG at 4\u00D7\u2026", "Zoom in",
                                 "Zoom out", "Show backlight", "Extended commands", "Keypad"}));
    // Zoom 4 is the upper end, so the item is there but disabled.
    QVERIFY(!menu->findChild<QAction*>("ZoomInItem")->isEnabled());
    QCOMPARE(menu->findChild<QAction*>("ZoomInItem")->shortcut(), QKeySequence(QKeySequence::ZoomIn));
    menu->findChild<QAction*>("ZoomOutItem")->trigger();
    QCOMPARE(rig.form->Logic().Zoom(), 3);
    // Two extra panel heights at zoom 3: 371 + 2 * 113 = 597, and 3 * 504 = 1512.
    QCOMPARE(rig.form->size(), QSize(1512, 597));
  }

  void copyPutsTheShownPanelOnTheClipboard() {
    TViewRig rig(Zoomed(2));
    rig.host->Write("Copy");
    Pump(100);
    rig.form->Logic().PanelMenuCommand(TPanelCommand::CopyPanel);
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    // The panel as drawn (frame and glass of the 20 x 4 panel), cut from what the paint box shows.
    const TSurfaceRect panel = PanelArea(20, 4);
    QCOMPARE(copied, rig.Shown().copy(panel.left * 2, panel.top * 2, panel.Width() * 2, panel.Height() * 2));
  }

  // The glass is shown darker while the backlight is off, only with the view on; the surface (what
  // glimr-replay draws) stays as it was.
  void theBacklightViewDarkensTheGlassOnScreen_data() {
    QTest::addColumn<bool>("view");
    QTest::newRow("default") << false;
    QTest::newRow("--show-backlight") << true;
  }
  void theBacklightViewDarkensTheGlassOnScreen() {
    QFETCH(bool, view);
    TViewRig rig(Zoomed(1, view));
    // The literal is split because F is a hex digit and would be read as part of the escape before
    // it.
    rig.host->Write("Dim\xFE" "F");
    QTRY_COMPARE(QString(rig.form->LBLStatDat1->text()).trimmed(), QString("Off"));
    Pump(100);
    const QImage shown = rig.Shown();
    QCOMPARE(rig.form->PanelImage().pixel(100, 50), kUnlitGlass);
    QCOMPARE(shown.pixel(100, 50), view ? kDarkGlass : kUnlitGlass);
    // This grey point lies outside the glass and keeps its colour in both views.
    QCOMPARE(shown.pixel(5, 5), qRgb(128, 128, 128));
    // A black pixel on the surface must stay black on screen, and no other colour may turn black
    // there.
    QCOMPARE(shown.pixel(13, 13) == qRgb(0, 0, 0), rig.form->PanelImage().pixel(13, 13) == qRgb(0, 0, 0));
    // The length is given because the argument is a zero byte, which would otherwise end the
    // string.
    rig.host->Write(QByteArray("\xFE" "B\x00", 3));
    QTRY_COMPARE(QString(rig.form->LBLStatDat1->text()).trimmed(), QString("On"));
    Pump(100);
    QCOMPARE(rig.Shown().pixel(100, 50), kUnlitGlass);
  }
};

QTEST_MAIN(TZoomTest)
#include "zoom_test.moc"
