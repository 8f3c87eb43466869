// Where the window's ports come from: the command line, the console filter, the virtual port's
// files and the listener's address.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "tests/win/qt/hosts.h"
#include "win/qt/port_discovery.h"
#include "win/qt/serial_links.h"

namespace {

// A link that only records: which device paths were made into links, and which were opened.
struct TProbeLog {
  QStringList made;
  QStringList opened;
  // Points the scan at a tree under root instead of the real /sys, /proc and /dev, and swaps link
  // creation for one that notes the device. The callback and the links it makes keep a pointer to
  // this log, so the log must outlive them.
  TScanSeams Seams(const QString& root) {
    TScanSeams seams;
    seams.sysRoot = root + "/sys";
    seams.procRoot = root + "/proc";
    seams.devRoot = root + "/dev";
    seams.makeLink = [this](const QString& device) -> std::unique_ptr<TSerialLink> {
      made << device;
      return std::make_unique<TLink>(this, device);
    };
    return seams;
  }
  class TLink : public TSerialLink {
   public:
    TLink(TProbeLog* log, const QString& device) : log_(log), device_(device) {}
    std::string Name() const override { return device_.toStdString(); }
    // Reports failure after noting the device, so a link that gets opened leaves a trace and
    // IsOpen() stays false.
    bool Open(uint32_t) override {
      log_->opened << device_;
      return false;
    }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void SendByte(uint8_t) override {}

   private:
    TProbeLog* log_;
    QString device_;
  };
};

// A small sysfs, procfs and /dev of a machine with an 8250 UART console, a second 8250 UART, an
// empty 8250 slot, a USB adapter, two modems and a virtual terminal.
class TFakeSystem {
 public:
  // Starts with tty0 as the only active console, so none of the serial ports is one until a test
  // changes a file.
  TFakeSystem() {
    Dir("sys/devices/platform/serial8250/drivers-serial8250");
    Dir("sys/devices/usb1/drivers-usb-serial");
    Dir("sys/devices/usb2/drivers-cdc_acm");
    Tty("ttyS0", "4:64", "sys/devices/platform/serial8250", "drivers-serial8250", "4");
    Tty("ttyS1", "4:65", "sys/devices/platform/serial8250", "drivers-serial8250", "4");
    Tty("ttyS2", "4:66", "sys/devices/platform/serial8250", "drivers-serial8250", "0");
    Tty("ttyUSB0", "188:0", "sys/devices/usb1", "drivers-usb-serial", "");
    Tty("ttyACM10", "166:10", "sys/devices/usb2", "drivers-cdc_acm", "");
    Tty("ttyACM2", "166:2", "sys/devices/usb2", "drivers-cdc_acm", "");
    Tty("tty0", "4:0", "", "", "");
    Tty("console", "5:1", "", "", "");
    Write("sys/class/tty/console/active", "tty0\n");
    Dir("proc");
    Write("proc/cmdline", "root=/dev/sda1 ro\n");
    Dir("dev");
    // The nodes are plain empty files: a device number is found only in the dev files of the
    // tree's sysfs.
    for (const char* node : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyACM2", "ttyACM10", "tty0", "console"})
      Write(QString("dev/") + node, "");
  }
  QString Root() const { return dir_.path(); }
  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  // False once any step of building the tree failed.
  bool Ok() const { return ok_; }
  // Truncates, so a test can replace a file the constructor wrote. A short write counts as a
  // failure just as a failed open does.
  void Write(const QString& relative, const QByteArray& contents) {
    QFile file(Path(relative));
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size(), relative);
  }
  void Dir(const QString& relative) { Check(QDir(dir_.path()).mkpath(relative), relative); }
  // The link's target comes first. Creating it fails where something already has that name, so a
  // test must remove a node before putting a link there.
  void Link(const QString& target, const QString& relative) { Check(QFile::link(target, Path(relative)), relative); }

 private:
  // The older layout: a "device" link, the device's "driver" link, and no "console" attribute.
  void Tty(const QString& name, const QByteArray& dev, const QString& device, const QString& driver,
           const QByteArray& type) {
    const QString entry = "sys/class/tty/" + name;
    Dir(entry);
    Write(entry + "/dev", dev + "\n");
    if (!type.isEmpty()) Write(entry + "/type", type + "\n");
    if (!device.isEmpty()) {
      Link(Path(device), entry + "/device");
      // The three ttyS entries share one device directory: ttyS0 makes the driver link, and the
      // other two find it there and skip a second link that would fail.
      if (!QFileInfo(Path(device + "/driver")).isSymLink()) Link(Path(device + "/" + driver), device + "/driver");
    }
  }
  void Check(bool done, const QString& what) {
    if (!done) qWarning("fake system: %s failed", qPrintable(what));
    // Once false, ok_ stays false, so one check of Ok() after the setup covers each step before
    // it.
    ok_ = ok_ && done;
  }
  QTemporaryDir dir_;
  bool ok_ = true;
};

}  // namespace

class TDiscoveryTest : public QObject {
  Q_OBJECT
 private slots:
  void console_data() {
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("cmdline");
    QTest::addColumn<QStringList>("console");
    QTest::newRow("serial console") << "ttyS0\n" << true << "" << QStringList({"/dev/ttyS0"});
    QTest::newRow("two consoles") << "tty0 ttyS1\n" << true << "ro quiet" << QStringList({"/dev/tty0", "/dev/ttyS1"});
    // The active list comes first, then the console= entries: the options after the comma are cut
    // off, and tty0, named in both, is listed once.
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

  // What the scan and the named ports ask of the console they found.
  void consoleContainsItsPathsAndWhatLeadsToThem() {
    TConsole console;
    console.paths = {"/dev/ttyS0", "/dev/tty0"};
    QVERIFY(console.Contains("/dev/ttyS0"));
    QVERIFY(!console.Contains("/dev/ttyS1"));
    QVERIFY(!console.Contains("/dev/ttyUSB0"));
    // A link to the console is the console.
    QTemporaryDir dir;
    // Plain files will do here, as following a symbolic link does not depend on what kind of file
    // it leads to.
    const QString target = dir.filePath("console-device");
    const QString link = dir.filePath("alias");
    QFile(target).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(target, link));
    console.paths = {target};
    QVERIFY(console.Contains(link));
    QVERIFY(!console.Contains(dir.filePath("other")));
  }

  // However the console is made known, it never becomes a link, and making the list opens nothing.
  void scanLeavesOutTheConsole_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("console");
    QTest::newRow("active console list") << "active" << "ttyS0";
    QTest::newRow("unreadable active list") << "unreadable" << "ttyS0";
    QTest::newRow("kernel command line") << "cmdline" << "ttyS1";
    QTest::newRow("the tty's console attribute") << "attribute" << "ttyUSB0";
    QTest::newRow("controlling terminal") << "controlling" << "ttyACM2";
    QTest::newRow("node leads to the console alias") << "alias" << "ttyS1";
    QTest::newRow("node has the console's number") << "number" << "ttyACM10";
  }
  // Each row makes one port the console by the means named in how, scans the tree and expects the
  // other four in order, with none of them opened.
  void scanLeavesOutTheConsole() {
    QFETCH(QString, how);
    QFETCH(QString, console);
    TFakeSystem system;
    QVERIFY(system.Ok());
    if (how == "active") system.Write("sys/class/tty/console/active", "tty0 ttyS0\n");
    // Without the list the scan must assume that ttyS0 is the console, as in the last row of
    // console_data().
    if (how == "unreadable") QVERIFY(QFile::remove(system.Path("sys/class/tty/console/active")));
    if (how == "cmdline") system.Write("proc/cmdline", "ro console=ttyS1,115200n8 quiet\n");
    if (how == "attribute") system.Write("sys/class/tty/ttyUSB0/console", "Y\n");
    if (how == "controlling") {
      system.Dir("proc/self");
      // The name in brackets holds spaces and brackets of its own, so the fields must be counted
      // from the last closing one. The fifth field after it is the terminal's number: (166 << 8) |
      // 2 is 42498, the 166:2 of ttyACM2.
      system.Write("proc/self/stat", QByteArray("4242 (glimrw (x) y) S 1 4242 4242 ") +
                                         QByteArray::number((166 << 8) | 2) + " 4242 0 0\n");
    }
    if (how == "alias") {
      QVERIFY(QFile::remove(system.Path("dev/ttyS1")));
      // ttyS1 is now just another name for the console node, so its own name does not give it
      // away.
      system.Link(system.Path("dev/console"), "dev/ttyS1");
    }
    if (how == "number") {
      // ttyX has no node in dev, so only its number 166:10 ties the console to ttyACM10.
      system.Write("sys/class/tty/console/active", "ttyX\n");
      system.Dir("sys/class/tty/ttyX");
      system.Write("sys/class/tty/ttyX/dev", "166:10\n");
    }
    QVERIFY(system.Ok());
    TProbeLog log;
    TSerialLinks links = ScannedCandidates(log.Seams(system.Root()));
    QCOMPARE(log.opened, QStringList());
    QStringList expected;
    // ttyS2, the empty slot, is not expected in any case, nor are tty0 and console. ttyACM2 stands
    // before ttyACM10: the digits count as a number, not as text.
    for (const char* name : {"ttyACM2", "ttyACM10", "ttyS0", "ttyS1", "ttyUSB0"})
      if (console != name) expected << system.Path(QString("dev/") + name);
    QCOMPARE(log.made, expected);
    QCOMPARE(int(links.size()), expected.size());
  }

  void namedConsolePortsAreRefused() {
    TFakeSystem system;
    system.Write("sys/class/tty/console/active", "ttyS0\n");
    system.Link(system.Path("dev/ttyS0"), "alias");
    // Two links in a row lead to ttyS0, so the whole chain has to be followed.
    system.Link(system.Path("alias"), "alias-of-alias");
    QVERIFY(system.Ok());
    TWindowOptions options;
    for (const QString& path : {system.Path("dev/ttyS0"), system.Path("alias-of-alias"), system.Path("dev/console"),
                                system.Path("dev/ttyS1")})
      options.ports.push_back(path.toStdString());
    TProbeLog log;
    QStringList announcements, errors;
    TSerialLinks links = NamedCandidates(options, &announcements, &errors, log.Seams(system.Root()));
    QCOMPARE(log.made, QStringList({system.Path("dev/ttyS1")}));
    QCOMPARE(int(links.size()), 1);
    QCOMPARE(errors.size(), 3);
    // The first three paths are refused with one error each, in the order they were given; only
    // ttyS1 became a link.
    for (int i = 0; i < 3; ++i)
      QCOMPARE(errors[i], QString::fromStdString(options.ports[i]) + " is the system console: refused");
  }

  void virtualPortFiles() {
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    QString slave;
    {
      // The links live only in this block; leaving it destroys the virtual port and must take away
      // the link file checked below.
      TWindowOptions options;
      options.ptyLinks = {link.toStdString()};
      QStringList announcements, errors;
      TSerialLinks links = NamedCandidates(options, &announcements, &errors);
      QCOMPARE(errors, QStringList());
      QCOMPARE(int(links.size()), 1);
      slave = QString::fromStdString(links[0]->Name());
      QVERIFY(slave.startsWith("/dev/pts/"));
      QCOMPARE(announcements, QStringList({"virtual port: " + slave + " (" + link + ")"}));
      QCOMPARE(QFileInfo(link).symLinkTarget(), slave);
      struct stat st {};
      QCOMPARE(stat(slave.toLocal8Bit().constData(), &st), 0);
      // Mode 0600: only the owner may read or write the port.
      QCOMPARE(int(st.st_mode & 0777), 0600);
    }
    // exists() follows the link and is false for a dangling one too, so isSymLink() must also be
    // false for the link to be truly gone.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());

    // A stale link from an earlier run is replaced; a file that is not a link is left alone.
    QVERIFY(QFile::link("/nonexistent", link));
    QString error;
    QVERIFY(TVirtualPortLink::Create(link, &error));
    const QString file = dir.filePath("file");
    QFile(file).open(QIODevice::WriteOnly);
    // A refused path gives null and the reason in error; the file itself must stay.
    QVERIFY(!TVirtualPortLink::Create(file, &error));
    QVERIFY(error.contains("not a symbolic link"));
    QVERIFY(QFileInfo(file).isFile());
  }

  // What already is at the link's path: only a leftover of an earlier run is replaced (the
  // library's own tests go through every case).
  void existingLinkPath_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("dangling link") << "dangling" << true;
    QTest::newRow("link to another program's pseudo-terminal") << "pty" << false;
    QTest::newRow("link to a pseudo-terminal left by a killed run") << "leftover" << true;
    QTest::newRow("link to a file") << "file" << false;
    QTest::newRow("link to a directory") << "directory" << false;
  }
  void existingLinkPath() {
    QFETCH(QString, what);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString link = dir.filePath("lcd");
    // Stays open for the whole test, so its slave path names a live pseudo-terminal.
    TTestPty other;
    // The pty and leftover rows share the same target and differ only in the lock file made next,
    // so that file alone decides between refusal and replacement.
    QString target = what == "dangling"                   ? dir.filePath("gone")
                     : what == "pty" || what == "leftover" ? other.SlavePath()
                                                           : dir.filePath(what);
    if (what == "leftover") QFile(link + ".lock").open(QIODevice::WriteOnly);
    if (what == "file") QFile(target).open(QIODevice::WriteOnly);
    if (what == "directory") QVERIFY(QDir(dir.path()).mkdir(what));
    QVERIFY(QFile::link(target, link));
    QString error;
    auto pty = TVirtualPortLink::Create(link, &error);
    QCOMPARE(bool(pty), replaced);
    if (replaced) {
      QCOMPARE(QFileInfo(link).symLinkTarget(), pty->SlavePath());
    } else {
      QCOMPARE(error, link + " is a symbolic link to " + target + " that this program did not leave: not replaced");
      QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    }
  }

  void listenAddresses_data() {
    QTest::addColumn<QString>("address");
    // An empty host means that the address must be refused.
    QTest::addColumn<QString>("host");
    QTest::newRow("port only") << "0" << "127.0.0.1";
    QTest::newRow("address and port") << "127.0.0.1:0" << "127.0.0.1";
    QTest::newRow("localhost") << "localhost:0" << "127.0.0.1";
    QTest::newRow("not a port") << "127.0.0.1:http" << "";
    // Port numbers end at 65535.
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
    // The rows that succeed ask for port 0, so the system picks a port and Address() must show the
    // real one.
    QVERIFY(link->Address().section(':', 1).toUInt() > 0);
  }
};

// Runs on a QCoreApplication, so no display platform is needed.
QTEST_GUILESS_MAIN(TDiscoveryTest)
#include "discovery_test.moc"
