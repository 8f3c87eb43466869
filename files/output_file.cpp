#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "files/quote.h"

namespace {

std::string Reason(const std::string& path) { return Quoted(path) + ": " + std::strerror(errno); }

// The last folder separator: a Windows path (Z:\tmp\panel.png, as its save dialog gives it) may use either slash.
size_t LastSlash(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\");
#else
  return path.rfind('/');
#endif
}

std::string BaseOf(const std::string& path) {
  const size_t slash = LastSlash(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempNameBeside(const std::string& path) {
  static std::mt19937_64 random{std::random_device{}() ^
                                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
  const std::string dir = DirectoryOf(path);
  const size_t slash = LastSlash(path);
  const std::string separator = slash == std::string::npos ? "/" : path.substr(slash, 1);
  return (dir == separator ? dir : dir + separator) + "." + BaseOf(path) + suffix;
}

#ifndef _WIN32

constexpr int kMaxLinks = 8;

// Others can write the folder: they may add names there (all of them, without the sticky bit, may also
// rename or remove ours).
bool SharedFolder(const struct stat& dir) {
  const uid_t me = geteuid();
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) || (dir.st_uid != me && dir.st_uid != 0);
}

bool Sticky(const struct stat& dir) { return (dir.st_mode & S_ISVTX) != 0; }

// The file that writing path reaches, following only links no other user could have placed there; what
// stands there in st (exists false when nothing does). A FIFO or device reached through such a link is
// opened through it (real is then the link: the kernel resolves /proc/self/fd/1 of a pipe, whose text
// "pipe:[N]" names no file).
bool Resolve(const std::string& path, std::string& real, struct stat& st, bool& exists, bool& throughLink,
             std::string& error) {
  throughLink = false;
  if (path.empty() || path.back() == '/') {
    error = Quoted(path) + ": not a file name";
    return false;
  }
  real = path;
  for (int depth = 0;; ++depth) {
    const std::string dir = DirectoryOf(real);
    struct stat ds {};
    if (stat(dir.c_str(), &ds) != 0) {
      error = Reason(real);
      return false;
    }
    if (!S_ISDIR(ds.st_mode)) {
      error = Quoted(real) + ": " + Quoted(dir) + " is not a folder";
      return false;
    }
    if (lstat(real.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        error = Reason(real);
        return false;
      }
      exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return true;
    }
    const uid_t me = geteuid();
    const bool trustedOwner = st.st_uid == me || st.st_uid == 0;
    if (!trustedOwner || (SharedFolder(ds) && !Sticky(ds))) {
      error = Quoted(real) + ": a symbolic link " +
              (trustedOwner ? "in a folder others can write" : std::string("of another user")) +
              ", who could have placed it: not followed";
      return false;
    }
    if (depth >= kMaxLinks) {
      errno = ELOOP;
      error = Reason(path);
      return false;
    }
    struct stat through {};
    if (stat(real.c_str(), &through) == 0 && (S_ISFIFO(through.st_mode) || S_ISCHR(through.st_mode))) {
      st = through;
      exists = true;
      throughLink = true;
      return true;
    }
    char to[4096];
    const ssize_t n = readlink(real.c_str(), to, sizeof to - 1);
    if (n < 0) {
      error = Reason(real);
      return false;
    }
    to[n] = '\0';
    real = to[0] == '/' ? std::string(to) : (dir == "/" ? "/" : dir + "/") + to;
  }
}

// What may stand at an output: a regular file (replaced), a FIFO or character device (written into).
bool Writable(const std::string& real, const struct stat& st, std::string& error) {
  if (S_ISDIR(st.st_mode)) {
    error = Quoted(real) + ": a folder";
    return false;
  }
  if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
    error = Quoted(real) + ": " + (S_ISBLK(st.st_mode) ? "a block device" : "a socket") + ", not a file to write";
    return false;
  }
  return true;
}

bool Special(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode); }

// A FIFO or device, opened without waiting for a reader, then written as usual. Through a link only when
// Resolve chose to follow it (one no other user could have placed); otherwise a link put there since is
// refused.
int OpenSpecial(const std::string& real, bool throughLink, std::string& error) {
  const int fd = open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENXIO) {
      error = Quoted(real) + ": a FIFO that no program reads: nothing written";
    } else {
      error = Reason(real);
    }
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// In a folder others can write, an existing file is ours to replace only when it is our own and has no
// other name (another user's hard link to a file of ours would have us overwrite it).
bool MayReplace(const std::string& real, const struct stat& st, std::string& error) {
  struct stat ds {};
  if (stat(DirectoryOf(real).c_str(), &ds) != 0 || !SharedFolder(ds)) return true;
  if (st.st_uid != geteuid() || st.st_nlink > 1) {
    error = Quoted(real) + (st.st_uid != geteuid() ? ": another user's file" : ": a file with other names") +
            " in a folder others can write: not overwritten";
    return false;
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct TIdentity {
  bool exists = false;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string place;  // where it would be made, when it does not exist
};

TIdentity IdentityOf(const std::string& path, bool input) {
  TIdentity id;
  struct stat st {};
  const bool known = path == "-" ? fstat(input ? STDIN_FILENO : STDOUT_FILENO, &st) == 0 : stat(path.c_str(), &st) == 0;
  if (known) {
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
  }
  if (input) return id;
  char dir[4096];
  id.place = realpath(DirectoryOf(path).c_str(), dir) ? std::string(dir) + "/" + BaseOf(path) : path;
  return id;
}

bool Same(const TIdentity& a, const TIdentity& b) {
  if (a.exists != b.exists) return false;
  return a.exists ? a.dev == b.dev && a.ino == b.ino : !a.place.empty() && a.place == b.place;
}

#endif

// "--png 'x.png'", or "standard input" / "standard output" for "-".
std::string Named(const TNamedFile& file, bool input) {
  if (file.path == "-") return input ? "standard input" : "standard output";
  return file.role + " " + Quoted(file.path);
}

// The rule on every platform: an output that is one of the inputs, or the same file as an earlier output,
// is refused before anything is written. sameAsInput(o, i) and sameAsOutput(o, p) tell, by index, whether
// two names are one file where that matters.
template <typename TSameAsInput, typename TSameAsOutput>
bool NoClash(const std::vector<TNamedFile>& inputs, const std::vector<TNamedFile>& outputs, TSameAsInput sameAsInput,
             TSameAsOutput sameAsOutput, std::string& error) {
  for (size_t o = 0; o < outputs.size(); ++o) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (!sameAsInput(o, i)) continue;
      error = Named(outputs[o], false) + " is " + Named(inputs[i], true) + ": refused, nothing written";
      return false;
    }
    for (size_t p = 0; p < o; ++p) {
      if (!sameAsOutput(o, p)) continue;
      error = Named(outputs[o], false) + " is the same file as " + Named(outputs[p], false) +
              ": refused, nothing written";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const size_t slash = LastSlash(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

#ifndef _WIN32

bool CheckDistinctFiles(const std::vector<TNamedFile>& inputs, const std::vector<TNamedFile>& outputs,
                        std::string& error) {
  std::vector<TIdentity> in;
  for (const TNamedFile& f : inputs) in.push_back(IdentityOf(f.path, true));
  std::vector<TIdentity> out;
  for (const TNamedFile& f : outputs) out.push_back(IdentityOf(f.path, false));
  return NoClash(
      inputs, outputs,
      // A terminal or pipe may be read and written; a file written while it is read is lost.
      [&](size_t o, size_t i) { return (in[i].regular || inputs[i].anyKind) && Same(out[o], in[i]); },
      // Several outputs may go to one terminal or /dev/null; a file would hold them mixed.
      [&](size_t o, size_t p) { return Same(out[o], out[p]) && !(out[o].exists && !out[o].regular); }, error);
}

bool CheckOutputPath(const std::string& path, std::string& error) {
  std::string real;
  struct stat st {};
  bool exists = false, throughLink = false;
  if (!Resolve(path, real, st, exists, throughLink, error)) return false;
  if (exists && !Writable(real, st, error)) return false;
  if (exists && Special(st)) return true;
  if (exists && !MayReplace(real, st, error)) return false;
  // The new file is made beside the old one.
  if (access(DirectoryOf(real).c_str(), W_OK | X_OK) != 0) {
    error = Reason(real);
    return false;
  }
  return true;
}

bool WriteOutputFile(const std::string& path, const void* data, size_t size, std::string& error) {
  std::string real;
  struct stat st {};
  bool exists = false, throughLink = false;
  if (!Resolve(path, real, st, exists, throughLink, error)) return false;
  if (exists && !Writable(real, st, error)) return false;
  if (exists && Special(st)) {
    const int fd = OpenSpecial(real, throughLink, error);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, data, size);
    const int saved = errno;
    close(fd);
    errno = saved;
    if (!ok) error = Reason(real);
    return ok;
  }
  if (exists && !MayReplace(real, st, error)) return false;
  // Made only where nothing stands, never through a link; the mode of the file it replaces is kept.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = TempNameBeside(real);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = Reason(real);
    return false;
  }
  if (exists) fchmod(fd, st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), real.c_str()) != 0) ok = false;
  if (!ok) {
    saved = errno ? errno : saved;
    unlink(temp.c_str());
    errno = saved;
    error = Reason(real);
  }
  return ok;
}

bool TGrowingFile::Open(const std::string& path, std::string& error) {
  Close();
  std::string real;
  struct stat st {};
  bool exists = false, throughLink = false;
  if (!Resolve(path, real, st, exists, throughLink, error)) return false;
  if (exists && !Writable(real, st, error)) return false;
  int fd = -1;
  if (exists && Special(st)) {
    fd = OpenSpecial(real, throughLink, error);
    if (fd < 0) return false;
  } else {
    if (exists && !MayReplace(real, st, error)) return false;
    // Not truncated until it is known to be the regular file the checks saw (no FIFO or link slipped in).
    fd = open(real.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat now {};
    if (fd < 0 || fstat(fd, &now) != 0) {
      error = Reason(real);
      if (fd >= 0) close(fd);
      return false;
    }
    if (!S_ISREG(now.st_mode) || (exists && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) ||
        !MayReplace(real, now, error) || ftruncate(fd, 0) != 0) {
      if (error.empty()) error = Quoted(real) + ": changed while it was opened: not overwritten";
      close(fd);
      return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    error = Reason(real);
    close(fd);
    return false;
  }
  return true;
}

bool TGrowingFile::OpenNew(const std::string& path, bool& exists, std::string& error) {
  Close();
  exists = false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    exists = errno == EEXIST;
    error = Reason(path);
    return false;
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    error = Reason(path);
    close(fd);
    return false;
  }
  return true;
}

#else  // _WIN32: no links or owners to mind; written beside and renamed all the same.

bool CheckDistinctFiles(const std::vector<TNamedFile>& inputs, const std::vector<TNamedFile>& outputs,
                        std::string& error) {
  namespace fs = std::filesystem;
  auto same = [](const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
  };
  return NoClash(
      inputs, outputs, [&](size_t o, size_t i) { return same(outputs[o].path, inputs[i].path); },
      [&](size_t o, size_t p) { return same(outputs[o].path, outputs[p].path); }, error);
}

bool CheckOutputPath(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = Quoted(path) + ": a folder";
    return false;
  }
  return true;
}

bool WriteOutputFile(const std::string& path, const void* data, size_t size, std::string& error) {
  if (!CheckOutputPath(path, error)) return false;
  const std::string temp = TempNameBeside(path);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, size, f) == size;
  ok = f && std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    error = Quoted(path) + ": " + (ec ? ec.message() : std::string(std::strerror(errno)));
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool TGrowingFile::Open(const std::string& path, std::string& error) {
  Close();
  if (!CheckOutputPath(path, error)) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) error = Reason(path);
  return file_ != nullptr;
}

bool TGrowingFile::OpenNew(const std::string& path, bool& exists, std::string& error) {
  Close();
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  if (exists) {
    error = Quoted(path) + ": exists";
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) error = Reason(path);
  return file_ != nullptr;
}

#endif

TGrowingFile::~TGrowingFile() { Close(); }

bool TGrowingFile::Close() {
  if (!file_) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

bool OpenNumberedOutput(TGrowingFile& file, const std::string& base, unsigned first, std::string& path,
                        unsigned& number, std::string& error) {
  // Bounded: a folder full of old numbers ends with a reason rather than a search without end.
  for (unsigned n = first; n < first + 10000; ++n) {
    bool exists = false;
    path = base + "." + std::to_string(n);
    if (file.OpenNew(path, exists, error)) {
      number = n;
      return true;
    }
    if (!exists) return false;
  }
  error = "no free number for " + Quoted(base) + " from ." + std::to_string(first) + " on";
  return false;
}
