// The window's options beyond the plain one: the extended command set and the keypad, with a host
// on a virtual port.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/extended.h"
#include "core/lcd_state.h"
#include "tests/win/qt/hosts.h"
#include "win/logic/keypad_layout.h"
#include "win/qt/form1.h"

namespace {

// A window on a virtual port with its host connected, keypad and extended mode as asked.
struct TKeypadRig {
  // Members are destroyed in reverse order: the menu, then the form, and the host last, so the far
  // end stays open until the window is gone.
  std::unique_ptr<THost> host;
  std::unique_ptr<TForm1> form;
  TKeypadRig(bool extended, bool keypad, uint8_t outputs = 0) {
    TSerialLinks candidates;
    host = THost::Make(TLinkKind::Virtual, &candidates);
    form = std::make_unique<TForm1>(std::move(candidates));
    form->Logic().SetExtendedOptions(extended, outputs, keypad);
    if (!form->FormCreate()) qFatal("no port");
    form->show();
  }
  // The host's constructor has already connected, so Connect does nothing here unless the host has
  // hung up since.
  void Start() {
    form->BtnStart->click();
    host->Connect();
    Pump(50);
  }
  // Builds a fresh menu, so check marks and enabled states are current. The previous menu is
  // deleted, which makes an action valid only until the next call; an unknown name gives null.
  QAction* Item(const char* name) {
    menu.reset(form->MakePanelMenu(form.get()));
    return menu->findChild<QAction*>(name);
  }
  std::unique_ptr<QMenu> menu;
};

}  // namespace

class TKeypadTest : public QObject {
  Q_OBJECT
 private slots:
  void hiddenByDefaultAndTheLayoutIsUnchanged() {
    TKeypadRig rig(false, false);
    QVERIFY(!rig.form->GroupKeypad->isVisible());
    QCOMPARE(rig.form->PaintBox->focusPolicy(), Qt::NoFocus);
    QAction* extended = rig.Item("ExtendedCommandsItem");
    QAction* keypad = rig.Item("KeypadItem");
    QCOMPARE(rig.Item("ExtendedCommandsItem")->text(), QString("Extended commands"));
    QVERIFY(extended && keypad);
    QVERIFY(!rig.Item("ExtendedCommandsItem")->isChecked());
    QVERIFY(rig.Item("ExtendedCommandsItem")->isEnabled());
    QVERIFY(!rig.Item("KeypadItem")->isChecked());
    // Shown, it sits in free space: no control of the window overlaps it.
    rig.Item("KeypadItem")->trigger();
    QVERIFY(rig.form->GroupKeypad->isVisible());
    QCOMPARE(rig.form->GroupKeypad->geometry(), QRect(kKeypadGroupRect.left, kKeypadGroupRect.top,
                                                      kKeypadGroupRect.width, kKeypadGroupRect.height));
    for (QWidget* other : {static_cast<QWidget*>(rig.form->PaintBox), static_cast<QWidget*>(rig.form->BtnStart),
                           static_cast<QWidget*>(rig.form->GroupConfig), static_cast<QWidget*>(rig.form->GroupStatus)})
      QVERIFY2(!other->geometry().intersects(rig.form->GroupKeypad->geometry()), qPrintable(other->objectName()));
    QVERIFY(rig.form->rect().contains(rig.form->GroupKeypad->geometry()));
    QCOMPARE(rig.form->BtnKeys[0]->text(), QString("<"));
    // Keys are indexed from 'A', so 24 is 'Y'. The label need not be the letter sent: key 0 shows
    // < and sends A.
    QCOMPARE(rig.form->BtnKeys[24]->text(), QString("Y"));
    rig.Item("KeypadItem")->trigger();
    QVERIFY(!rig.form->GroupKeypad->isVisible());
  }

  void extendedItemOnlyWhileStoppedAndTakenAtStart() {
    TKeypadRig rig(false, false);
    rig.Item("ExtendedCommandsItem")->trigger();
    QVERIFY(rig.Item("ExtendedCommandsItem")->isChecked());
    rig.Start();
    QVERIFY(!rig.Item("ExtendedCommandsItem")->isEnabled());
    rig.Item("ExtendedCommandsItem")->trigger();  // disabled: nothing changes
    QVERIFY(rig.form->Logic().ExtendedCommands());
    // The literal is split because a hex escape takes in every hex digit after it: \xFE6 would be
    // read as one number.
    rig.host->Write("\xFE" "6" "\xFE" "5");
    QCOMPARE(rig.host->Read(3, 3000), QByteArray("\x10\x47\x01", 3));
    // With extended commands on, 0x0C sends the next character back to the first cell, so c
    // replaces a there. With them off, as in the second run below, 0x0C itself is stored in that
    // cell.
    rig.host->Write("ab\x0C" "c");
    QTRY_COMPARE(LcdState.displayMemory[MemoryIndex(1, 1)], uint8_t('c'));

    rig.form->BtnStart->click();  // stop; off again for the next run
    rig.Item("ExtendedCommandsItem")->trigger();
    rig.form->BtnStart->click();
    Pump(50);
    rig.host->Write("\xFE" "6" "\x0C");
    QTRY_COMPARE(LcdState.displayMemory[MemoryIndex(1, 1)], uint8_t(0x0C));
    // The cell compared above shows that the command before it has been handled, so 200 ms of
    // silence means no reply.
    QCOMPARE(rig.host->Read(1, 200), QByteArray());
  }

  void keysReachTheHostFromButtonsAndKeyboard() {
    TKeypadRig rig(false, true);
    rig.Start();
    QTest::mouseClick(rig.form->BtnKeys['H' - 'A'], Qt::LeftButton);
    QTest::mouseClick(rig.form->BtnKeys[0], Qt::LeftButton);
    QCOMPARE(rig.host->Read(2, 3000), QByteArray("HA"));
    rig.form->PaintBox->setFocus();
    // The first six keys send C, D, A, B, E and F in that order. X sends nothing, so the read
    // after those six bytes must stay empty.
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Escape, Qt::Key_X})
      QTest::keyClick(rig.form->PaintBox, k);
    QCOMPARE(rig.host->Read(6, 3000), QByteArray("CDABEF"));
    QCOMPARE(rig.host->Read(1, 200), QByteArray());

    // Hidden, the keyboard's keys send nothing.
    rig.Item("KeypadItem")->trigger();
    QTest::keyClick(rig.form->PaintBox, Qt::Key_Up);
    QCOMPARE(rig.host->Read(1, 200), QByteArray());
  }

  void heldUntilPolled() {
    TKeypadRig rig(true, true);
    rig.Start();
    rig.host->Write("\xFE" "O");
    // This command gives no reply to wait for, so a fixed pause lets it take effect before the
    // keys are pressed.
    Pump(150);
    QTest::mouseClick(rig.form->BtnKeys['E' - 'A'], Qt::LeftButton);
    QTest::keyClick(rig.form->PaintBox, Qt::Key_Down);
    QCOMPARE(rig.host->Read(1, 200), QByteArray());
    rig.host->Write("\xFE&\xFE&\xFE&");
    // Three polls meet two held keys: these come out oldest first, and the third poll gets 0. The
    // explicit length keeps that zero byte in the comparison.
    QCOMPARE(rig.host->Read(3, 3000), QByteArray("ED\x00", 3));
  }

  void numberedOutputsFromTheCommandLineOptions() {
    TKeypadRig rig(true, false, 3);
    rig.Start();
    // Outputs are numbered from 1, so 3 is outputs[2]. 0x2A is 42, the value the first label
    // shows. The x comes last, so its arrival on the panel proves that the commands were handled.
    rig.host->Write("\xFE" "W\x03" "\xFE" "W\x01" "\xFE\x99\x2A" "x");
    QTRY_COMPARE(LcdState.displayMemory[MemoryIndex(1, 1)], uint8_t('x'));
    QVERIFY(ExtendedState.outputs[2]);
    QCOMPARE(rig.form->LBLStatDat1->text(), QString(" 42"));
    QCOMPARE(rig.form->LBLStatDat3->text(), QString(" On"));
  }
};

int main(int argc, char** argv) {
  // Runs before QApplication is constructed, since Qt picks its platform from the environment at
  // that moment.
  PrepareEnvironment();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Glimr");
  PrepareApplicationLook(app);
  TKeypadTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "keypad_test.moc"
