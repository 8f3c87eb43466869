// glimrw's session outputs: the Command log window from the panel's menu follows the host's bytes, pauses,
// clears and copies; the program's --record and --trace leave the session in their files.
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "core/lcd_state.h"
#include "tests/win/qt/hosts.h"
#include "win/logic/session_log.h"
#include "win/qt/command_log_window.h"
#include "win/qt/form1.h"

namespace {

// The window on a virtual port of its own, with a session log; the test's host plays the far end.
class TLoggedWindow {
 public:
  struct TParts {
    std::unique_ptr<THost>& host;
    TSessionLog& session;
    TForm1& form;
  };
  TLoggedWindow() { form_.SetSessionLog(&session_); }
  TParts Parts() { return {host_, session_, form_}; }
  // The Command log window, opened through the panel menu's item.
  TCommandLogWindow* OpenLog() {
    form_.MakePanelMenu(&form_)->findChild<QAction*>("CommandLogItem")->trigger();
    return form_.CommandLog();
  }

 private:
  bool initialised_ = (InitModule(), true);
  TSerialLinks candidates_;
  std::unique_ptr<THost> host_ = THost::Make(TLinkKind::Virtual, &candidates_);
  TSessionLog session_{nullptr};
  TForm1 form_{std::move(candidates_)};
};

}  // namespace

class TCommandLogTest : public QObject {
  Q_OBJECT
 private slots:
  void windowFollowsPausesClearsAndCopies() {
    TLoggedWindow w;
    auto [host, session, form] = w.Parts();
    QVERIFY(form.FormCreate());
    form.show();
    QAction* item = form.MakePanelMenu(&form)->findChild<QAction*>("CommandLogItem");
    QVERIFY(item);
    QCOMPARE(item->text(), QString("Command log"));
    auto* window = w.OpenLog();
    QVERIFY(window && window->isVisible());

    form.BtnStart->click();
    host->Connect();
    host->Write(QByteArray("Hi\xFE" "7", 4));
    QCOMPARE(host->Read(1, 5000), QByteArray("\x05", 1));
    QTRY_VERIFY(window->Lines->toPlainText().contains("FE 37: 7 reply -> reply 05"));
    QVERIFY(window->Lines->toPlainText().contains("48 69: text \"Hi\""));

    window->BtnPause->click();
    host->Write("paused");
    QTRY_VERIFY(session.Log().Text().find("\"paused\"") != std::string::npos);
    window->Refresh();
    QVERIFY(!window->Lines->toPlainText().contains("paused"));
    window->BtnPause->click();
    QVERIFY(window->Lines->toPlainText().contains("text \"paused\""));

    window->BtnCopy->click();
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(session.Log().Text()));
    window->BtnClear->click();
    QCOMPARE(window->Lines->toPlainText(), QString());
    host->Write("after");
    QTRY_VERIFY(window->Lines->toPlainText().contains("text \"after\""));
    QCOMPARE(window->Lines->toPlainText().count('\n'), 0);  // only what came after Clear
    form.BtnStart->click();
  }

  // Opened on a session that has lines already, the view starts at the last line and keeps following it;
  // scrolled up it stays where the user put it, scrolled back down it follows again.
  void windowOpenedOnLinesFollowsTheLastLine() {
    TLoggedWindow w;
    auto [host, session, form] = w.Parts();
    QVERIFY(form.FormCreate());
    form.show();
    form.BtnStart->click();
    host->Connect();
    int sent = 0;
    auto send = [&](int count) {  // a text run and a command: two lines each
      for (int i = 0; i < count; ++i) host->Write("line" + QByteArray::number(++sent) + "\xFE" "H");
      const std::string last = "\"line" + std::to_string(sent) + "\"";
      QTRY_VERIFY(session.Log().Text().find(last) != std::string::npos);
    };
    send(60);

    auto* window = w.OpenLog();
    QVERIFY(window && window->isVisible());
    QScrollBar* bar = window->Lines->verticalScrollBar();
    auto lastLineShown = [&] {
      window->Refresh();
      return bar->maximum() > 0 && bar->value() == bar->maximum() &&
             window->Lines->toPlainText().endsWith("H home -> cursor 1,1");
    };
    QTRY_VERIFY(lastLineShown());
    send(40);
    QTRY_VERIFY(lastLineShown());
    QVERIFY(window->Lines->toPlainText().contains("\"line100\""));

    bar->setValue(0);  // the user scrolls up to read
    send(40);
    window->Refresh();
    QVERIFY(window->Lines->toPlainText().contains("\"line140\""));
    QCOMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());  // and back down
    send(40);
    QTRY_VERIFY(lastLineShown());
    QVERIFY(window->Lines->toPlainText().contains("\"line180\""));
    form.BtnStart->click();
  }

  void programRecordsAndTraces() {
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    const QString rec = dir.filePath("session.rec");
    const QString trace = dir.filePath("trace.txt");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(dir.filePath("runtime"));
    // Owner-only access, as XDG_RUNTIME_DIR is meant to have.
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(GLIMRW, {"--pty=" + link, "--start", "--record", rec, "--trace=" + trace});
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(rec).size() > 0, 10000);  // the header: Start has run
    QFile line(link);
    QVERIFY(line.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    // Reads the file afresh on each call; one that cannot be opened gives an empty array, which
    // just lets the waiting go on.
    auto recorded = [&rec] {
      QFile file(rec);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The first host leaves a command half-sent; the next host starts clean, and the recording says where.
    line.write("ok\xFE" "G\x15\x01\xFE" "G\x05", 9);
    // Waiting here makes sure the cut-off command was received before the host goes away.
    QTRY_VERIFY_WITH_TIMEOUT(recorded().contains("FE 47 05\n"), 10000);
    line.close();
    QTRY_VERIFY_WITH_TIMEOUT(recorded().endsWith(" host\n"), 10000);
    QVERIFY(line.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    line.write("AB", 2);
    QTRY_VERIFY_WITH_TIMEOUT(recorded().endsWith(" 41 42\n"), 10000);
    line.close();
    // SIGTERM is expected to end the program in order: exit code 0 and, further down, a Stop line
    // in the trace.
    QCOMPARE(kill(static_cast<pid_t>(window.processId()), SIGTERM), 0);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitCode(), 0);

    QFile recFile(rec);
    QVERIFY(recFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> recLines = recFile.readAll().split('\n');
    QCOMPARE(recLines[0], QByteArray("glimr-recording 1 size=20x4 baud=19200"));
    // 0x15 is 21, one column beyond the panel's 20, which the trace must warn of below; the final
    // FE 47 05 still lacks one byte.
    QVERIFY2(recLines[1].endsWith(" 6F 6B FE 47 15 01 FE 47 05"), recLines[1].constData());
    QVERIFY2(recLines[2].endsWith(" host"), recLines[2].constData());
    QFile traceFile(trace);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    const QByteArray traced = traceFile.readAll();
    QVERIFY2(traced.contains("warning: G column 21 is outside 1..20 of the 20 x 4 panel"), traced.constData());
    QVERIFY2(traced.contains("warning: a command cut off at a host change: G (set position) waits for 1 more byte, "
                             "and is dropped"),
             traced.constData());
    QVERIFY2(traced.contains("ms 41 42: text \"AB\""), traced.constData());
    QVERIFY2(traced.contains("ms: Stop\n"), traced.constData());
  }

  void unwritableRecordingIsABadOption() {
    QTemporaryDir dir;
    QProcess window;
    // The directory does not exist, so the recording cannot be created.
    window.start(GLIMRW, {"--pty", "--record", dir.filePath("no/such/dir/x.rec")});
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitCode(), 2);
    QVERIFY(window.readAllStandardError().startsWith("glimrw: cannot write the recording "));
    // Refused before the virtual port is made: no announcement of a port that is gone at once.
    QCOMPARE(window.readAllStandardOutput(), QByteArray());
  }
};

QTEST_MAIN(TCommandLogTest)
#include "command_log_test.moc"
