// Where glimrw's ports come from: the ports named on the command line, or else the serial devices
// the system lists (COM1 to COM16 on Windows). Never the device behind the system console.
#pragma once
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "win/window_logic.h"

struct TLaunchOptions {
  QStringList ports;     // --port PATH, repeatable
  QStringList ptyLinks;  // one entry per --pty; empty text when no link was asked for
  QStringList listens;   // --listen [ADDR:]PORT
  bool start = false;    // --start
  bool Named() const { return !ports.isEmpty() || !ptyLinks.isEmpty() || !listens.isEmpty(); }
};

// QCommandLineParser has no options with an optional value: a bare "--pty" becomes "--pty=".
QStringList NormaliseArguments(const QStringList& arguments);
void AddLaunchOptions(QCommandLineParser& parser);
TLaunchOptions ReadLaunchOptions(const QCommandLineParser& parser);

// The ports named by the options, in the order ports, virtual ports, listeners. Each virtual port's
// slave path and each listener's address is appended to announcements. Null links are never
// returned; a virtual port or listener that cannot be made is reported in errors and left out.
TSerialLinks NamedCandidates(const TLaunchOptions& options, QStringList* announcements, QStringList* errors);

// The console's devices as /dev paths, from the contents of /sys/class/tty/console/active and of
// /proc/cmdline ("console=ttyS0,115200n8"). An unreadable active list counts /dev/ttyS0 as the console.
QStringList ConsoleDevices(const QString& activeList, bool activeListRead, const QString& kernelCommandLine);
// devices without the console's.
QStringList WithoutConsole(const QStringList& devices, const QStringList& consoleDevices);

// What plain glimrw probes: the system's serial devices without the console (Windows: \\.\COM1..16).
TSerialLinks ScannedCandidates();
