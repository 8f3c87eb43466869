/*
 * Builds the list of serial links the window can offer, either from the command line or from the
 * system's own devices. Arguments go through NormaliseArguments before the parser reads them,
 * because AddLaunchOptions declares the virtual port option as one that takes a value;
 * ReadLaunchOptions then collects the parsed values for NamedCandidates. ScannedCandidates is the
 * other source: outside Windows it sorts the devices Qt reports and drops those that
 * ConsoleDevices and WithoutConsole attribute to the system console.
 */
#include "win/port_discovery.h"

#include <algorithm>

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include "win/serial_links.h"

QStringList NormaliseArguments(const QStringList& arguments) {
  QStringList out;
  // Only the exact bare form is rewritten. Left alone, "--pty --start" would make the parser take
  // "--start" as the LINK value.
  for (const QString& a : arguments) out << (a == "--pty" ? QString("--pty=") : a);
  return out;
}

void AddLaunchOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      "Emulates a serial-attached character LCD module in a window.\n"
      "Without port options the serial devices of the system are listed; naming ports replaces that.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({"port", "Offer the serial device PATH (a tty or pseudo-terminal); repeatable.", "PATH"});
  parser.addOption({"pty",
                    "Offer a virtual port: a pseudo-terminal whose slave path is listed and printed on "
                    "stdout; with =LINK also reachable through the symbolic link LINK. Give as --pty or --pty=LINK.",
                    "LINK"});
  parser.addOption({"listen",
                    "Offer a TCP listener on ADDR:PORT (127.0.0.1 when only PORT is given; 0 picks a free "
                    "port), one host at a time; repeatable.",
                    "[ADDR:]PORT"});
  parser.addOption({"start", "Press Start once the window is up."});
}

TLaunchOptions ReadLaunchOptions(const QCommandLineParser& parser) {
  TLaunchOptions options;
  options.ports = parser.values("port");
  options.ptyLinks = parser.values("pty");
  options.listens = parser.values("listen");
  options.start = parser.isSet("start");
  return options;
}

TSerialLinks NamedCandidates(const TLaunchOptions& options, QStringList* announcements, QStringList* errors) {
  TSerialLinks links;
  // A device path is not checked here, so a missing device adds nothing to errors; the two loops
  // below do report their failures.
  for (const QString& path : options.ports) links.push_back(std::make_unique<TDevicePortLink>(path));
  for (const QString& link : options.ptyLinks) {
    QString error;
    if (auto pty = TVirtualPortLink::Create(link, &error)) {
      // The text is composed before the move, as pty no longer holds the link afterwards.
      announcements->append("virtual port: " + pty->SlavePath() + (link.isEmpty() ? QString() : " (" + link + ")"));
      links.push_back(std::move(pty));
    } else {
      errors->append(error);
    }
  }
  for (const QString& address : options.listens) {
    QString error;
    if (auto listener = TTcpListenerLink::Create(address, &error)) {
      announcements->append("listening: " + listener->Address());
      links.push_back(std::move(listener));
    } else {
      errors->append(error);
    }
  }
  return links;
}

QStringList ConsoleDevices(const QString& activeList, bool activeListRead, const QString& kernelCommandLine) {
  QStringList names;
  // A list that was read but is empty adds no name; the ttyS0 fallback is for a failed read only.
  if (activeListRead) {
    names = activeList.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  } else {
    names << "ttyS0";
  }
  // The value ends at a comma or white space, and the argument must start the line or follow white
  // space, so "netconsole=..." does not match.
  static const QRegularExpression consoleArgument("(?:^|\\s)console=([^,\\s]+)");
  for (auto it = consoleArgument.globalMatch(kernelCommandLine); it.hasNext();) names << it.next().captured(1);
  QStringList devices;
  for (const QString& name : names) {
    const QString device = name.startsWith('/') ? name : "/dev/" + name;
    // The first mention keeps its place: an active list of "tty0 ttyS0" with console=ttyS0 on the
    // command line gives /dev/tty0 and /dev/ttyS0 once each.
    if (!devices.contains(device)) devices << device;
  }
  return devices;
}

QStringList WithoutConsole(const QStringList& devices, const QStringList& consoleDevices) {
  QStringList console;
  for (const QString& c : consoleDevices) {
    console << c;
    // Keeping both the name and its resolved target lets a symbolic link on either side match. The
    // canonical path is empty for a path that does not exist, and empty results are left out so
    // that two missing devices do not count as the same one.
    const QString canonical = QFileInfo(c).canonicalFilePath();
    if (!canonical.isEmpty()) console << canonical;
  }
  QStringList out;
  for (const QString& d : devices) {
    const QString canonical = QFileInfo(d).canonicalFilePath();
    if (console.contains(d) || (!canonical.isEmpty() && console.contains(canonical))) continue;
    out << d;
  }
  return out;
}

namespace {

QString ReadSmallFile(const QString& path, bool* ok) {
  QFile file(path);
  *ok = file.open(QIODevice::ReadOnly);
  // At most 4096 bytes are used. A failed open gives empty text with ok false, which tells it
  // apart from an empty file.
  return *ok ? QString::fromLocal8Bit(file.read(4096)) : QString();
}

}  // namespace

TSerialLinks ScannedCandidates() {
  TSerialLinks links;
#ifdef Q_OS_WIN
  for (int n = 1; n <= 16; ++n) {
    const QString name = QString::fromStdString(ComPortName(n));
    links.push_back(std::make_unique<TDevicePortLink>(QString("\\\\.\\COM%1").arg(ComPortNumber(name.toStdString())), name));
  }
#else
  bool activeRead = false;
  bool cmdlineRead = false;
  const QString active = ReadSmallFile("/sys/class/tty/console/active", &activeRead);
  const QString cmdline = ReadSmallFile("/proc/cmdline", &cmdlineRead);
  QStringList devices;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) devices << info.systemLocation();
  QCollator order;
  // Numeric mode puts ttyUSB2 before ttyUSB10; a plain text sort would reverse them.
  order.setNumericMode(true);
  std::sort(devices.begin(), devices.end(), order);
  for (const QString& device : WithoutConsole(devices, ConsoleDevices(active, activeRead, cmdline))) {
    links.push_back(std::make_unique<TDevicePortLink>(device));
  }
#endif
  return links;
}
