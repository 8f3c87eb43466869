#include "links/link_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "files/output_file.h"
#include "files/quote.h"

namespace {

// Fixed storage, read by signal handlers: no allocation there.
constexpr int kSlots = 16;
struct TSlot {
  std::atomic<bool> used{false};
  char link[PATH_MAX];
  char lock[PATH_MAX];
  char target[PATH_MAX];
};
TSlot Slots[kSlots];

void RemoveSlot(TSlot& s) {
  char now[PATH_MAX];
  const ssize_t n = readlink(s.link, now, sizeof now - 1);
  if (n >= 0) {
    now[n] = '\0';
    if (std::strcmp(now, s.target) == 0) unlink(s.link);
  }
  unlink(s.lock);
}

// Faults the kernel raises come back when the handler returns; everything else is raised again.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Ending signals: taken only while nobody else handles them (a program's own handler wins).
constexpr int kEnding[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
struct sigaction Previous[NSIG];

void OnFatal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  RemoveRegisteredLinks();
  sigaction(sig, &Previous[sig], nullptr);
  const bool fault = info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  if (!fault) raise(sig);
  errno = saved;
}

void InstallOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RemoveRegisteredLinks);
  std::at_quick_exit(RemoveRegisteredLinks);
  struct sigaction action {};
  action.sa_sigaction = OnFatal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatal) sigaction(sig, &action, &Previous[sig]);
  for (int sig : kEnding) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) {
      continue;
    }
    sigaction(sig, &action, &Previous[sig]);
  }
}

bool Copy(char* to, const std::string& from) {
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

std::string Reason(const std::string& what) { return EscapedText(what) + ": " + std::strerror(errno); }

// Another user who can write the directory could put their own link where ours is to be, or swap
// ours for theirs; with the sticky bit they can add names but not touch ours.
bool DirectoryIsSafe(const std::string& path, const std::string& dir, std::string* error) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    *error = Reason(path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = EscapedText(path) + ": " + EscapedText(dir) + " is not a directory";
    return false;
  }
  const uid_t me = geteuid();
  if (st.st_uid != me && st.st_uid != 0) {
    *error = EscapedText(dir) + " belongs to another user, who could replace the link: choose a directory of your own";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
    *error = EscapedText(dir) + " can be written by other users and has no sticky bit: choose a directory of your own";
    return false;
  }
  return true;
}

bool LeadsIntoPts(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  return std::strncmp(resolved, "/dev/pts/", 9) == 0;
}

std::string TempNameBeside(const std::string& path) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp%016llx", static_cast<unsigned long long>(random()));
  return path + suffix;
}

}  // namespace

void RemoveRegisteredLinks() {
  for (TSlot& s : Slots) {
    if (s.used.exchange(false)) RemoveSlot(s);
  }
}

std::unique_ptr<TLinkFile> TLinkFile::Make(const std::string& path, const std::string& target, std::string* error) {
  if (path.empty() || path.back() == '/') {
    *error = Quoted(path) + " is not a file name for a link";
    return nullptr;
  }
  if (!DirectoryIsSafe(path, DirectoryOf(path), error)) return nullptr;
  const uid_t me = geteuid();

  std::unique_ptr<TLinkFile> file(new TLinkFile);
  file->path_ = path;
  file->target_ = target;
  const std::string lock = LockPath(path);

  // The lock says "a run of this program made the link beside me"; held while that run lives.
  bool lockWasThere = false;
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    lockWasThere = true;
    fd = open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    *error = Reason(lock);
    return nullptr;
  }
  file->lockFd_ = fd;  // closed by the destructor from here on
  struct stat ls {};
  if (fstat(fd, &ls) != 0 || !S_ISREG(ls.st_mode) || ls.st_uid != me) {
    *error = EscapedText(lock) + " is not a lock file of yours: the link is not made";
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    [[maybe_unused]] const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    // The lock holds the pid and its line end; only the digits belong in the message.
    std::string pid;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) pid += *c;
    *error = EscapedText(path) + " is in use by another running emulator" + (pid.empty() ? "" : " (pid " + pid + ")") +
             ": not replaced";
    return nullptr;
  }
  auto dropLock = [&] {
    if (!lockWasThere) unlink(lock.c_str());
  };

  bool made = false;
  for (int attempt = 0; attempt < 3 && !made; ++attempt) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *error = Reason(path);
        dropLock();
        return nullptr;
      }
      if (symlink(target.c_str(), path.c_str()) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        *error = Reason(path);
        dropLock();
        return nullptr;
      }
      continue;  // somebody made it in between: look again
    }
    if (!S_ISLNK(st.st_mode)) {
      *error = EscapedText(path) + " exists and is not a symbolic link: not replaced";
      dropLock();
      return nullptr;
    }
    if (st.st_uid != me) {
      *error = EscapedText(path) + " is a symbolic link of another user: not replaced";
      dropLock();
      return nullptr;
    }
    struct stat to {};
    const bool dangling = stat(path.c_str(), &to) != 0 && errno == ENOENT;
    // A killed run leaves its lock unheld and its link into the pseudo-terminals; a live link of
    // another program (a bridge's pty, another emulator's) has no such lock or a held one.
    const bool leftover = lockWasThere && LeadsIntoPts(path);
    if (!dangling && !leftover) {
      char shown[PATH_MAX];
      const ssize_t n = readlink(path.c_str(), shown, sizeof shown - 1);
      shown[n > 0 ? n : 0] = '\0';
      *error = EscapedText(path) + " is a symbolic link to " + EscapedText(shown) + " that this program did not leave: not replaced";
      dropLock();
      return nullptr;
    }
    // Replaced in one step: a host never finds the name missing or half made.
    const std::string temp = TempNameBeside(path);
    if (symlink(target.c_str(), temp.c_str()) != 0) {
      *error = Reason(temp);
      dropLock();
      return nullptr;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
      *error = Reason(path);
      unlink(temp.c_str());
      dropLock();
      return nullptr;
    }
    made = true;
  }
  if (!made) {
    *error = EscapedText(path) + ": changed while it was being made";
    dropLock();
    return nullptr;
  }

  char pid[32];
  const int len = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = pwrite(fd, pid, static_cast<size_t>(len), 0);
  }

  file->made_ = true;
  InstallOnce();
  for (int i = 0; i < kSlots; ++i) {
    TSlot& s = Slots[i];
    if (s.used.load()) continue;
    if (!Copy(s.link, path) || !Copy(s.lock, lock) || !Copy(s.target, target)) break;
    s.used.store(true);
    file->slot_ = i;
    break;
  }
  return file;
}

TLinkFile::~TLinkFile() {
  if (slot_ >= 0) Slots[slot_].used.store(false);
  if (made_) {
    char now[PATH_MAX];
    const ssize_t n = readlink(path_.c_str(), now, sizeof now - 1);
    if (n >= 0) {
      now[n] = '\0';
      if (target_ == now) unlink(path_.c_str());
    }
    unlink(LockPath(path_).c_str());
  }
  if (lockFd_ >= 0) close(lockFd_);
}
