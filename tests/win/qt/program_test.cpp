// The glimrw program as a user starts and ends it: its command line, and the signals that end it
// the way closing the window does. Every run names a virtual port, so no system port is scanned.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "glimr/version.h"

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

  // Bad options end the program on the terminal with status 2, before any window, port or dialog.
  void badOptionsEndWithStatusTwo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("stray argument") << QStringList({"--pty=@LINK", "stray"}) << QByteArray("unexpected argument 'stray'");
    QTest::newRow("unknown option") << QStringList({"--pty=@LINK", "--zap"}) << QByteArray("unknown option '--zap'");
    QTest::newRow("listen abc") << QStringList({"--listen", "abc", "--pty=@LINK"}) << QByteArray("--listen abc");
    QTest::newRow("listen 65536") << QStringList({"--listen=65536", "--pty=@LINK"}) << QByteArray("--listen 65536");
    QTest::newRow("port without path") << QStringList({"--pty=@LINK", "--port"}) << QByteArray("--port needs PATH");
    QTest::newRow("link that cannot be made") << QStringList({"--pty=@DIR/no/such/dir/lcd", "--pty=@LINK"})
                                              << QByteArray("no/such/dir/lcd");
    QTest::newRow("listen -1") << QStringList({"--listen=-1", "--pty=@LINK"}) << QByteArray("--listen -1");
    QTest::newRow("listen on no address of this machine")
        << QStringList({"--pty=@LINK", "--listen=192.0.2.1:0"}) << QByteArray("192.0.2.1:0: ");
    QTest::newRow("port that does not exist") << QStringList({"--pty=@LINK", "--port=@DIR/none"})
                                              << QByteArray("none: No such file or directory");
    QTest::newRow("port that is a file") << QStringList({"--pty=@LINK", "--port=@DIR"})
                                         << QByteArray("is not a serial device");
    QTest::newRow("idle drop 0") << QStringList({"--pty=@LINK", "--idle-drop=0"}) << QByteArray("bad --idle-drop '0'");
    QTest::newRow("link of another program") << QStringList({"--pty=@TAKEN", "--pty=@LINK"})
                                             << QByteArray("that this program did not leave: not replaced");
    // A recording after --trace is glimr-replay's input, never the trace's output.
    QTest::newRow("trace FILE unattached") << QStringList({"--pty=@LINK", "--trace", "@KEEP"})
                                           << QByteArray("only as --trace=FILE");
  }
  void badOptionsEndWithStatusTwo() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    const QString taken = dir.filePath("taken");  // another program's link, to a file it uses
    QVERIFY(QFile::link("/etc/hostname", taken));
    const QString keep = dir.filePath("keep.rec");  // a user's file, untouched by any bad command line
    const QByteArray kept = "glimr-recording 1 size=20x4 baud=19200\n0 41\n";
    {
      QFile file(keep);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kept) == kept.size());
    }
    for (QString& a : arguments)
      a.replace("@LINK", link).replace("@DIR", dir.path()).replace("@TAKEN", taken).replace("@KEEP", keep);
    QProcess window;
    window.setProcessEnvironment(WindowEnvironment(dir));
    window.start(GLIMRW, arguments);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 2);
    const QByteArray error = window.readAllStandardError();
    QVERIFY2(error.contains(reason), error.constData());
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(taken).symLinkTarget(), QString("/etc/hostname"));
    QFile file(keep);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kept);
  }

  // Without a display the program says so and ends with 2, and leaves no link behind.
  void noDisplayEndsWithStatusTwo() {
    QTemporaryDir dir;
    QProcessEnvironment env = WindowEnvironment(dir);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(GLIMRW, {"--pty=" + dir.filePath("lcd")});
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 2);
    // One line of ours, not the toolkit's advice to reinstall.
    QCOMPARE(window.readAllStandardError(), QByteArray("glimrw: cannot show the window: no display (DISPLAY is not set)\n"));
    QVERIFY(!QFileInfo(dir.filePath("lcd")).isSymLink());
  }

  // SIGKILL is the one ending that leaves the link; the next run knows it for its own and replaces
  // it, while a second run beside a live one leaves the live link alone.
  void linkLeftBySigkillIsReplacedLiveLinkIsNot() {
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    auto start = [&](QProcess& window) {
      window.setProcessEnvironment(WindowEnvironment(dir));
      window.start(GLIMRW, {"--pty=" + link});
      return window.waitForStarted();
    };
    QProcess killed;
    QVERIFY(start(killed));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    QCOMPARE(kill(static_cast<pid_t>(killed.processId()), SIGKILL), 0);
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(QFileInfo(link).isSymLink());

    QProcess next;
    QVERIFY(start(next));
    // The lock beside the link names its owner (the new run may well get the old pseudo-terminal's number).
    auto owner = [&] {
      QFile lock(link + ".lock");
      return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(owner(), QByteArray::number(next.processId()), 10000);
    QVERIFY(QFileInfo(link).isSymLink());
    const QString live = QFileInfo(link).symLinkTarget();

    QProcess second;
    QVERIFY(start(second));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 2);
    QVERIFY(second.readAllStandardError().contains("in use by another running emulator"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), live);

    QCOMPARE(kill(static_cast<pid_t>(next.processId()), SIGTERM), 0);
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
  }

  // Both spellings of a virtual port's link make the link.
  void ptyLinkInEitherSpelling_data() {
    QTest::addColumn<bool>("blank");
    QTest::newRow("--pty LINK") << true;
    QTest::newRow("--pty=LINK") << false;
  }
  void ptyLinkInEitherSpelling() {
    QFETCH(bool, blank);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QProcess window;
    window.setProcessEnvironment(WindowEnvironment(dir));
    window.start(GLIMRW, blank ? QStringList({"--pty", link}) : QStringList({"--pty=" + link}));
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    QCOMPARE(kill(static_cast<pid_t>(window.processId()), SIGTERM), 0);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitCode(), 0);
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

  // --type-code: the host's type query is answered with it, the default staying the module's 5.
  void typeQueryAnswersTheTypeCode_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("reply");
    QTest::newRow("default") << QStringList() << 5;
    QTest::newRow("--type-code 86") << QStringList({"--type-code", "86"}) << 86;
    QTest::newRow("--extended --type-code=0") << QStringList({"--extended", "--type-code=0"}) << 0;
  }
  void typeQueryAnswersTheTypeCode() {
    QFETCH(QStringList, options);
    QFETCH(int, reply);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QProcess window;
    window.setProcessEnvironment(WindowEnvironment(dir));
    window.start(GLIMRW, options + QStringList({"--start", "--pty=" + link}));
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    const int host = open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(host >= 0);
    // Start is pressed once the window is up: ask until the answer comes.
    QByteArray got;
    for (int tries = 0; tries < 50 && got.isEmpty(); ++tries) {
      QCOMPARE(write(host, "\xFE" "7", 2), 2);
      pollfd p{host, POLLIN, 0};
      char byte = 0;
      if (poll(&p, 1, 200) == 1 && read(host, &byte, 1) == 1) got.append(byte);
    }
    close(host);
    QCOMPARE(got, QByteArray(1, static_cast<char>(reply)));
    QCOMPARE(kill(static_cast<pid_t>(window.processId()), SIGTERM), 0);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitCode(), 0);
  }

  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("help") << "--help" << QByteArray("--pty");
    QTest::newRow("version") << "--version" << QByteArray("glimrw " GLIMR_VERSION);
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
