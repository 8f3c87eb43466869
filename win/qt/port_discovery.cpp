/*
 * Builds the list of links that may become the program's ports, either from the command line or
 * from the tty entries the system lists. Both ways first collect the console's paths and device
 * numbers with FindConsole and drop what matches, before a link to it is made. Device links are
 * made closed, while virtual ports and listeners are created at once and can fail there. The
 * start-up calls CheckedNamedCandidates, which adds a trial open of the named devices and turns a
 * refusal into an empty list. ScannedCandidates reads sysfs on Linux and leaves opening to whoever
 * probes the links.
 */
#include "win/qt/port_discovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)
#include <QSerialPortInfo>
#endif

#include "files/quote.h"
#include "win/qt/serial_links.h"

namespace {

// The empty name makes the device line use its path as its name, which CheckNamedDevices relies on
// when it passes Name() to stat and open.
std::unique_ptr<TSerialLink> MakeLink(const TScanSeams& seams, const QString& device) {
  return seams.makeLink ? seams.makeLink(device) : std::make_unique<TDevicePortLink>(device, QString(), seams.idleDropMs);
}

}  // namespace

TSerialLinks NamedCandidates(const TWindowOptions& options, QStringList* announcements, QStringList* errors,
                             const TScanSeams& seams) {
  TSerialLinks links;
  // The console is looked up only when a device is named, since that walks the tty class and reads
  // procfs.
  if (!options.ports.empty()) {
    const TConsole console = FindConsole(seams);
    for (const std::string& port : options.ports) {
      const QString path = QString::fromStdString(port);
      if (console.Contains(path)) {
        errors->append(QString("%1 is the system console: refused").arg(path));
        continue;
      }
      // The option's idle drop replaces the one in the seams, in milliseconds: 2 seconds become
      // 2000.
      TScanSeams named = seams;
      named.idleDropMs = static_cast<int>(options.idleDropSeconds * 1000);
      links.push_back(MakeLink(named, path));
    }
  }
  for (const std::string& ptyLink : options.ptyLinks) {
    const QString link = QString::fromStdString(ptyLink);
    QString error;
    if (auto pty = TVirtualPortLink::Create(link, &error)) {
      // The slave path is read before the move below, which leaves pty null.
      announcements->append("virtual port: " + pty->SlavePath() + (link.isEmpty() ? QString() : " (" + link + ")"));
      links.push_back(std::move(pty));
    } else {
      errors->append(error);
    }
  }
  for (const std::string& listen : options.listens) {
    const QString address = QString::fromStdString(listen);
    QString error;
    QString warning;
    const TTcpOptions tcp{static_cast<int>(options.idleDropSeconds * 1000)};
    if (auto listener = TTcpListenerLink::Create(address, &error, &warning, tcp)) {
      // A warning goes straight to standard error: put into errors, it would make
      // CheckedNamedCandidates give up the whole list.
      if (!warning.isEmpty()) std::fprintf(stderr, "glimrw: warning: %s\n", qPrintable(warning));
      announcements->append("listening: " + listener->Address());
      links.push_back(std::move(listener));
    } else {
      errors->append(error);
    }
  }
  return links;
}

QStringList ConsoleDevices(const QString& activeList, bool activeListRead, const QString& kernelCommandLine,
                           const QString& devRoot) {
  QStringList names;
  // A list that was read but is empty adds no name; only an unreadable one brings in ttyS0.
  if (activeListRead) {
    names = activeList.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  } else {
    names << "ttyS0";
  }
  // The argument must start the line or follow a blank, so "netconsole=" does not match. The name
  // ends at the comma: "console=ttyS0,115200n8" gives ttyS0.
  static const QRegularExpression consoleArgument("(?:^|\\s)console=([^,\\s]+)");
  for (auto it = consoleArgument.globalMatch(kernelCommandLine); it.hasNext();) names << it.next().captured(1);
  QStringList devices;
  for (const QString& name : names) {
    const QString device = name.startsWith('/') ? name : devRoot + "/" + name;
    if (!devices.contains(device)) devices << device;
  }
  return devices;
}

namespace {

QString ReadSmallFile(const QString& path, bool* ok) {
  QFile file(path);
  *ok = file.open(QIODevice::ReadOnly);
  return *ok ? QString::fromLocal8Bit(file.read(4096)) : QString();
}

// A missing attribute reads as an empty string, so comparisons with "Y" or "0" simply fail.
// Trimming removes the newline that sysfs puts at the end.
QString ReadAttribute(const QString& path) {
  bool ok = false;
  return ReadSmallFile(path, &ok).trimmed();
}

// A sysfs "dev" attribute: "4:64".
bool ParseDeviceNumber(const QString& text, std::pair<uint, uint>* number) {
  // "4:64" gives 4 and 64. The result counts only when true is returned, as the pair is written
  // before both halves are known to be numbers.
  const QStringList parts = text.split(':');
  bool majorOk = false, minorOk = false;
  if (parts.size() != 2) return false;
  *number = {parts[0].toUInt(&majorOk), parts[1].toUInt(&minorOk)};
  return majorOk && minorOk;
}

// The tty_nr field of /proc/self/stat, 0 when the process has no controlling terminal.
bool ControllingTerminal(const QString& procRoot, std::pair<uint, uint>* number) {
  bool ok = false;
  const QString stat = ReadSmallFile(procRoot + "/self/stat", &ok);
  const int end = stat.lastIndexOf(')');  // the command name may hold blanks and parentheses
  if (!ok || end < 0) return false;
  // Counted after the command name, the fields are state, parent, process group, session and then
  // the terminal, hence index 4.
  const QStringList fields = stat.mid(end + 1).split(' ', Qt::SkipEmptyParts);
  if (fields.size() < 5) return false;
  // The major number sits in bits 8 to 19, the minor in bits 0 to 7 and 20 to 31. For example
  // 34816 (0x8800) is major 136, minor 0.
  const uint tty = fields[4].toUInt(&ok);
  if (!ok || tty == 0) return false;
  *number = {(tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00)};
  return true;
}

// "ttyS2" before "ttyS10": runs of digits compare by their value. (The toolkit's collator has no
// numeric mode without ICU.)
bool NaturalLess(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      qsizetype ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // Leading zeros go but the last digit stays: "007" becomes "7" and "000" becomes "0".
      const QString na = a.mid(i, ei - i).remove(QRegularExpression("^0+(?=.)"));
      const QString nb = b.mid(j, ej - j).remove(QRegularExpression("^0+(?=.)"));
      // Without leading zeros the longer run is the larger number, so "2" sorts before "10" and no
      // run is too long to compare.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // When one name runs out first it sorts first: "ttyS" before "ttyS0". "ttyS1" and "ttyS01" count
  // as equal.
  return a.size() - i < b.size() - j;
}

QStringList TtyNames(const QString& ttyClass) {
  return QDir(ttyClass).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

bool TConsole::Contains(const QString& path) const {
  if (paths.contains(path)) return true;
  // Empty when the path does not exist; otherwise symbolic links are resolved, as with a by-id
  // name that leads to the console.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (!canonical.isEmpty() && paths.contains(canonical)) return true;
  struct stat st {};
  // The device number catches another node for the same device under an unrelated path. It means
  // something only for a character device, and a regular file ends here as not the console.
  if (stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode)) {
    return numbers.contains(std::pair<uint, uint>(major(st.st_rdev), minor(st.st_rdev)));
  }
  return false;
}

TConsole FindConsole(const TScanSeams& seams) {
  const QString ttyClass = seams.sysRoot + "/class/tty";
  bool activeRead = false;
  bool cmdlineRead = false;
  const QString active = ReadSmallFile(ttyClass + "/console/active", &activeRead);
  const QString cmdline = ReadSmallFile(seams.procRoot + "/cmdline", &cmdlineRead);
  QStringList devices = ConsoleDevices(active, activeRead, cmdline, seams.devRoot);
  // The aliases that lead to the console or to whatever terminal this process runs on.
  devices << seams.devRoot + "/console" << seams.devRoot + "/tty";

  TConsole console;
  std::pair<uint, uint> controlling;
  const bool hasControlling = ControllingTerminal(seams.procRoot, &controlling);
  if (hasControlling) console.numbers << controlling;
#ifdef Q_OS_LINUX
  // On Linux 5:0 is /dev/tty and 5:1 is /dev/console, so a node with either number is refused
  // wherever it lies.
  console.numbers << std::pair<uint, uint>(5, 0) << std::pair<uint, uint>(5, 1);
#endif
  for (const QString& name : TtyNames(ttyClass)) {
    const QString entry = ttyClass + "/" + name;
    std::pair<uint, uint> number;
    const bool numbered = ParseDeviceNumber(ReadAttribute(entry + "/dev"), &number);
    const QString device = seams.devRoot + "/" + name;
    if (ReadAttribute(entry + "/console") == "Y" || (hasControlling && numbered && number == controlling)) {
      devices << device;
    }
    // This comes after the append above, so it records the numbers of ttys just found as well as
    // of those named by the active list or the kernel arguments.
    if (numbered && devices.contains(device) && !console.numbers.contains(number)) console.numbers << number;
  }
  for (const QString& d : devices) {
    if (!console.paths.contains(d)) console.paths << d;
    // Both forms are kept: a path without a node has no canonical form and still has to match by
    // its text.
    const QString canonical = QFileInfo(d).canonicalFilePath();
    if (!canonical.isEmpty() && !console.paths.contains(canonical)) console.paths << canonical;
  }
  return console;
}

TSerialLinks ScannedCandidates(const TScanSeams& seams) {
  TSerialLinks links;
#ifdef Q_OS_WIN
  Q_UNUSED(seams);
  for (int n = 1; n <= 16; ++n) {
    const QString name = QString::fromStdString(ComPortName(n));
    links.push_back(std::make_unique<TDevicePortLink>(QString("\\\\.\\COM%1").arg(n), name, seams.idleDropMs));
  }
#else
  const TConsole console = FindConsole(seams);
  QStringList devices;
#ifdef Q_OS_LINUX
  // The toolkit's own port list is not used: it opens serial8250 ports to ask them for their
  // type, the console among them. Everything here is read from sysfs.
  const QString ttyClass = seams.sysRoot + "/class/tty";
  for (const QString& name : TtyNames(ttyClass)) {
    const QString entry = ttyClass + "/" + name;
    const QFileInfo deviceLink(entry + "/device");
    // exists() follows the link and is false when its target is missing, so isSymLink() keeps such
    // an entry.
    if (!deviceLink.exists() && !deviceLink.isSymLink()) continue;  // virtual terminals, ptmx, console
    const QString device = seams.devRoot + "/" + name;
    if (console.Contains(device)) continue;
    std::pair<uint, uint> number;
    // Contains can compare numbers only through a node under devRoot; the number from sysfs works
    // without one.
    if (ParseDeviceNumber(ReadAttribute(entry + "/dev"), &number) && console.numbers.contains(number)) continue;
    // A serial-core port slot without a UART behind it.
    if (ReadAttribute(entry + "/type") == "0") continue;
    devices << device;
  }
#else
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    if (!console.Contains(info.systemLocation())) devices << info.systemLocation();
  }
#endif
  // The directory listing is in plain name order, with ttyS10 before ttyS2; the links are made in
  // the natural order.
  std::sort(devices.begin(), devices.end(), NaturalLess);
  for (const QString& device : devices) links.push_back(MakeLink(seams, device));
#endif
  return links;
}

namespace {

// A character device that opens but is no terminal (/dev/null, /dev/zero) is no serial line: refused as a
// missing one is. One that does not open now (held, no permission) may still be one: not decided here.
bool IsTerminalDevice(const std::string& path) {
  // O_NOCTTY keeps the device from becoming this process's controlling terminal, and O_NONBLOCK
  // keeps the open from waiting for a carrier.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool terminal = isatty(fd) != 0;
  close(fd);
  return terminal;
}

// A named device that does not exist or is no device at all is a bad option: its reason, status 2,
// before any window or dialog. One that exists but does not open now (held by another program) is
// left to discovery, as the system's own ports are, with the reason on standard error.
bool CheckNamedDevices(const TSerialLinks& candidates, std::vector<std::string>& errors) {
  for (const auto& link : candidates) {
    // Virtual ports and listeners were proved by their creation and are skipped.
    auto* device = dynamic_cast<TDevicePortLink*>(link.get());
    if (!device) continue;
    struct stat st {};
    if (stat(device->Name().c_str(), &st) != 0) {
      errors.push_back(EscapedText(device->Name()) + ": " + std::strerror(errno));
      return false;
    }
    if (!S_ISCHR(st.st_mode) || !IsTerminalDevice(device->Name())) {
      errors.push_back(Quoted(device->Name()) + " is not a serial device");
      return false;
    }
    if (!device->Open(kProbeBaudRate)) {
      std::fprintf(stderr, "glimrw: %s does not open: %s\n", Quoted(device->Name()).c_str(),
                   EscapedText(device->OpenError().toStdString()).c_str());
      continue;
    }
    // Closed again because TDeviceLine::Open returns at once on an open port, without setting the
    // line up for the rate then asked for.
    device->Close();
  }
  return true;
}

}  // namespace

TSerialLinks CheckedNamedCandidates(const TWindowOptions& options, std::vector<std::string>& announcements,
                                    std::vector<std::string>& errors) {
  QStringList announced;
  QStringList refused;
  TSerialLinks links = NamedCandidates(options, &announced, &refused);
  for (const QString& e : refused) errors.push_back(e.toStdString());
  // All or nothing: one refusal, or a line already in errors, drops the links made so far, virtual
  // ports and listeners included. Announcements are passed on only after this point, so no port is
  // announced that is then given up.
  if (!errors.empty() || !CheckNamedDevices(links, errors)) return {};
  for (const QString& a : announced) announcements.push_back(a.toStdString());
  return links;
}
