// Where the window's ports come from: the command line, the console filter, the virtual port's
// files and the listener's address.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "win/port_discovery.h"
#include "win/serial_links.h"

// Checks port discovery against real pseudo-terminals, files and listening sockets as well as
// plain strings. Qt Test runs each private slot as a test; where a slot has a twin ending in
// _data, the twin fills a table first and the test runs once per row, fetching its columns by
// name. The tests share no members, so they do not depend on their order, and those that need
// files make their own temporary directory.
class TDiscoveryTest : public QObject {
  Q_OBJECT
 private slots:
  void options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("ptyLinks");
    QTest::addColumn<QStringList>("listens");
    QTest::addColumn<bool>("start");
    QTest::newRow("nothing: scan") << QStringList() << QStringList() << QStringList() << QStringList() << false;
    // A bare --pty still yields one entry, without a path, which keeps it distinct from no --pty
    // at all, where the list has no entries.
    QTest::newRow("bare pty") << QStringList({"--pty"}) << QStringList() << QStringList({""}) << QStringList() << false;
    QTest::newRow("pty with link") << QStringList({"--pty=/tmp/x/lcd", "--start"}) << QStringList()
                                   << QStringList({"/tmp/x/lcd"}) << QStringList() << true;
    QTest::newRow("two ports") << QStringList({"--port", "/dev/pts/7", "--port=/dev/pts/9"})
                               << QStringList({"/dev/pts/7", "/dev/pts/9"}) << QStringList() << QStringList() << false;
    QTest::newRow("listen") << QStringList({"--listen", "5000", "--listen", "127.0.0.1:0"}) << QStringList()
                            << QStringList() << QStringList({"5000", "127.0.0.1:0"}) << false;
  }
  void options() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, ports);
    QFETCH(QStringList, ptyLinks);
    QFETCH(QStringList, listens);
    QFETCH(bool, start);
    QCommandLineParser parser;
    AddLaunchOptions(parser);
    // Normalising must come before parsing: QCommandLineParser has no options with an optional
    // value, yet the table gives --pty both bare and with a link. The program name goes first
    // because the parser skips that element.
    QVERIFY(parser.parse(NormaliseArguments(QStringList({"glimrw"}) + arguments)));
    const TLaunchOptions o = ReadLaunchOptions(parser);
    QCOMPARE(o.ports, ports);
    QCOMPARE(o.ptyLinks, ptyLinks);
    QCOMPARE(o.listens, listens);
    QCOMPARE(o.start, start);
    // Named() is expected to be false for the empty row and true for the others; --start alone
    // would not count as naming a port.
    QCOMPARE(o.Named(), !arguments.isEmpty() && arguments != QStringList({"--start"}));
  }

  void console_data() {
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("cmdline");
    QTest::addColumn<QStringList>("console");
    QTest::newRow("serial console") << "ttyS0\n" << true << "" << QStringList({"/dev/ttyS0"});
    QTest::newRow("two consoles") << "tty0 ttyS1\n" << true << "ro quiet" << QStringList({"/dev/tty0", "/dev/ttyS1"});
    // The active list comes first, then the console= entries: ttyS2,115200n8 loses everything from
    // the comma on, and tty0, present in both sources, appears once.
    QTest::newRow("kernel command line") << "tty0\n" << true << "root=/dev/sda1 console=ttyS2,115200n8 console=tty0"
                                         << QStringList({"/dev/tty0", "/dev/ttyS2"});
    QTest::newRow("unreadable list: assume ttyS0") << "" << false << "" << QStringList({"/dev/ttyS0"});
  }
  void console() {
    QFETCH(QString, active);
    QFETCH(bool, readable);
    QFETCH(QString, cmdline);
    QFETCH(QStringList, console);
    QCOMPARE(ConsoleDevices(active, readable, cmdline), console);
  }

  // The remaining devices keep their order, and a console that is not among them, such as
  // /dev/tty0 here, changes nothing.
  void consoleIsNeverACandidate() {
    const QStringList devices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"};
    QCOMPARE(WithoutConsole(devices, {"/dev/ttyS0"}), QStringList({"/dev/ttyS1", "/dev/ttyUSB0"}));
    QCOMPARE(WithoutConsole(devices, {"/dev/ttyUSB0", "/dev/tty0"}), QStringList({"/dev/ttyS0", "/dev/ttyS1"}));
    // A link to the console is the console.
    QTemporaryDir dir;
    const QString target = dir.filePath("console-device");
    const QString link = dir.filePath("alias");
    QFile(target).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(target, link));
    QCOMPARE(WithoutConsole({link, "/dev/ttyS1"}, {target}), QStringList({"/dev/ttyS1"}));
  }

  void virtualPortFiles() {
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QString slave;
    {
      TLaunchOptions options;
      options.ptyLinks = {link};
      QStringList announcements, errors;
      // The returned links keep the virtual port alive, so the checks on its device and symbolic
      // link must stay inside this block; leaving it destroys them.
      TSerialLinks links = NamedCandidates(options, &announcements, &errors);
      QCOMPARE(errors, QStringList());
      QCOMPARE(int(links.size()), 1);
      slave = QString::fromStdString(links[0]->Name());
      QVERIFY(slave.startsWith("/dev/pts/"));
      QCOMPARE(announcements, QStringList({"virtual port: " + slave + " (" + link + ")"}));
      QCOMPARE(QFileInfo(link).symLinkTarget(), slave);
      struct stat st {};
      QCOMPARE(stat(slave.toLocal8Bit().constData(), &st), 0);
      QCOMPARE(int(st.st_mode & 0777), 0600);
    }
    // Both checks are needed: exists() follows the link and is also false for one left dangling,
    // which isSymLink() still detects.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());

    // A stale link from an earlier run is replaced; a file that is not a link is left alone.
    QVERIFY(QFile::link("/nonexistent", link));
    QString error;
    QVERIFY(TVirtualPortLink::Create(link, &error));
    const QString file = dir.filePath("file");
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(!TVirtualPortLink::Create(file, &error));
    QVERIFY(error.contains("not a symbolic link"));
    QVERIFY(QFileInfo(file).isFile());
  }

  // An empty host marks an address that must be refused. Port 0 lets the system pick a free port,
  // so the accepted rows cannot collide with one in use, while 70000 exceeds the limit of 65535.
  void listenAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("port only") << "0" << "127.0.0.1";
    QTest::newRow("address and port") << "127.0.0.1:0" << "127.0.0.1";
    QTest::newRow("localhost") << "localhost:0" << "127.0.0.1";
    QTest::newRow("not a port") << "127.0.0.1:http" << "";
    QTest::newRow("too large") << "70000" << "";
    QTest::newRow("not an address") << "example:1234" << "";
  }
  void listenAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QString error;
    auto link = TTcpListenerLink::Create(address, &error);
    if (host.isEmpty()) {
      QVERIFY(!link);
      QVERIFY(!error.isEmpty());
      return;
    }
    QVERIFY2(link, qPrintable(error));
    QCOMPARE(link->Address().section(':', 0, 0), host);
    // A request for port 0 must report the port actually bound; toUInt() also gives 0 for text
    // that is not a number, so that fails too.
    QVERIFY(link->Address().section(':', 1).toUInt() > 0);
  }
};

QTEST_GUILESS_MAIN(TDiscoveryTest)
#include "discovery_test.moc"
