// The glimrw program as a user starts and ends it: its command line, and the signals that end it
// the way closing the window does. Every run names a virtual port, so no system port is scanned.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The window's environment: offscreen, with a private runtime directory.
QProcessEnvironment WindowEnvironment(const QTemporaryDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const QString runtime = dir.filePath("runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", runtime);
  return env;
}

}  // namespace

class TProgramTest : public QObject {
  Q_OBJECT
 private slots:
  void signalEndsLikeClosingTheWindow_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
  }
  void signalEndsLikeClosingTheWindow() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QProcess window;
    window.setProcessEnvironment(WindowEnvironment(dir));
    window.start(GLIMRW, {"--pty=" + link, "--start"});
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    // The link is made before the window is up: a signal at once must end the program as cleanly.
    QCOMPARE(kill(static_cast<pid_t>(window.processId()), signal), 0);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
  }

  void positionalArgumentIsRefused() {
    QTemporaryDir dir;
    QProcess window;
    window.setProcessEnvironment(WindowEnvironment(dir));
    window.start(GLIMRW, {"--pty", dir.filePath("lcd")});
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 2);
    QVERIFY2(window.readAllStandardError().contains("unexpected argument '" + dir.filePath("lcd").toLocal8Bit() + "'"),
             "no message on stderr");
    QVERIFY(!QFileInfo(dir.filePath("lcd")).exists());
  }

  void badOutputCountIsRefused_data() {
    QTest::addColumn<QString>("value");
    for (const char* v : {"1", "9", "x", "02"}) QTest::newRow(v) << QString(v);
  }
  void badOutputCountIsRefused() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    QProcess window;
    window.setProcessEnvironment(WindowEnvironment(dir));
    window.start(GLIMRW, {"--extended", "--outputs", value, "--pty=" + dir.filePath("lcd")});
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitCode(), 2);
    QVERIFY2(window.readAllStandardError().contains("bad --outputs"), "no message on stderr");
    QVERIFY(!QFileInfo(dir.filePath("lcd")).exists());
  }

  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("help") << "--help" << QByteArray("--pty");
    QTest::newRow("version") << "--version" << QByteArray("Glimr 0.9.1.0");
  }
  void helpAndVersionNeedNoDisplay() {
    QFETCH(QString, option);
    QFETCH(QByteArray, output);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(GLIMRW, {option});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().contains(output));
  }
};

QTEST_GUILESS_MAIN(TProgramTest)
#include "program_test.moc"
