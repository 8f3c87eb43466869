// The symbolic link a virtual port is reached by: made atomically, only where nothing stands or
// where a link this program left behind stands, recorded by a lock beside it, and removed on every
// exit that can still run code (normal exit, exit() from a library, catchable fatal signals).
#pragma once
#include <memory>
#include <string>

class TLinkFile {
 public:
  // Makes path a symbolic link to target. An existing path is replaced only when it is a symbolic
  // link of this user that leads nowhere, or one a killed run of this program left (its lock,
  // path + ".lock", is there and nobody holds it); anything else is refused with a reason. A
  // directory that another user could write to without the sticky bit is refused.
  static std::unique_ptr<TLinkFile> Make(const std::string& path, const std::string& target, std::string* error);
  ~TLinkFile();  // removes the link (if it still leads to target) and its lock
  static std::string LockPath(const std::string& path) { return path + ".lock"; }

 private:
  TLinkFile() = default;
  std::string path_;
  std::string target_;
  int lockFd_ = -1;
  int slot_ = -1;
  bool made_ = false;
};

// Removes every link still registered; safe in a signal handler. Called by the handlers this
// module installs and at exit; exposed for tests.
void RemoveRegisteredLinks();
