// Where glimrw's ports come from: the ports named on the command line, or else the serial devices
// the system lists (COM1 to COM16 on Windows). Never the device behind the system console.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win/logic/options.h"
#include "win/logic/window_logic.h"

// Where the scan and the console filter look: the roots of sysfs, procfs and the device nodes, and
// what makes the link for a device path (the link's Open is the probe). Tests point these at trees
// and links of their own.
struct TScanSeams {
  QString sysRoot = "/sys";
  QString procRoot = "/proc";
  QString devRoot = "/dev";
  std::function<std::unique_ptr<TSerialLink>(const QString& device)> makeLink;  // TDevicePortLink when empty
  int idleDropMs = 0;  // --idle-drop of the devices' links
};

// Everything that is the system console, found without opening any device: the active console
// list and the kernel's console= arguments, each tty that calls itself a console, the console and
// controlling-terminal aliases, and the controlling terminal of this process.
struct TConsole {
  QStringList paths;                          // device paths and their canonical forms
  QList<std::pair<uint, uint>> numbers;       // major, minor
  bool Contains(const QString& path) const;   // path or what it leads to is the console
};
TConsole FindConsole(const TScanSeams& seams);

// The ports named by the options, in the order ports, virtual ports, listeners. Each virtual port's
// slave path and each listener's address is appended to announcements. Null links are never
// returned; a virtual port or listener that cannot be made, and a named port that is the console,
// is reported in errors and left out.
TSerialLinks NamedCandidates(const TWindowOptions& options, QStringList* announcements, QStringList* errors,
                             const TScanSeams& seams = TScanSeams());

// NamedCandidates for the start-up: each named device checked as well. One that does not exist or is no
// terminal device (a file, /dev/null) is an error; one that exists but does not open now (held by another
// program) stays, to be left out as an unopenable system port is, with the system's reason on standard error.
// announcements and errors as lines.
TSerialLinks CheckedNamedCandidates(const TWindowOptions& options, std::vector<std::string>& announcements,
                                    std::vector<std::string>& errors);

// The console's devices as /dev paths, from the contents of /sys/class/tty/console/active and of
// /proc/cmdline ("console=ttyS0,115200n8"). An unreadable active list counts /dev/ttyS0 as the console.
QStringList ConsoleDevices(const QString& activeList, bool activeListRead, const QString& kernelCommandLine,
                           const QString& devRoot = "/dev");

// What plain glimrw probes: the system's serial devices without the console (Windows: \\.\COM1..16).
// On Linux the list comes from the ttys of sysfs that have a device behind them; the console is
// dropped before any link exists, so nothing opens it. Making the list opens no device.
TSerialLinks ScannedCandidates(const TScanSeams& seams = TScanSeams());
