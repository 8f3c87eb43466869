// glimr-play: sends a recording (at its own times) or a raw stream to an LCD module, the emulator's virtual
// port or its TCP listener, and reports what comes back.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "files/output_file.h"
#include "files/quote.h"

#include "links/target.h"
#include "tools/play/play.h"
#include "tools/play/player.h"
#include "recording/recording.h"

namespace {

constexpr int kWriteTimeoutMs = 5000;
constexpr uint64_t kWaitStepMs = 1000;

volatile sig_atomic_t Stopped = 0;
void OnSignal(int) { Stopped = 1; }

using TClock = std::chrono::steady_clock;

class TPlayer : public TPlayTarget {
 public:
  int fd = -1;
  bool answers = true;  // false for a file given with --file: nothing comes back from it
  std::string target;
  TTargetOptions targetOptions;
  TClock::time_point start;
  uint64_t bytesSent = 0;
  uint64_t blocksSent = 0;
  uint64_t replyBytes = 0;
  uint64_t hostChanges = 0;
  std::string failure;  // why the target failed, when it did
  std::string ptySlave;  // the target, when it is a pseudo-terminal's slave
  int opens = -1;        // inotify on ptySlave while a host change waits
  int openWatch = -1;

  uint64_t ElapsedMs() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
  }

  bool Open(std::string& error) {
    fd = OpenTarget(target, targetOptions, &error);
    if (fd < 0) return false;
    struct stat info {};
    answers = fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode));
    // A pseudo-terminal's slave: the emulator's virtual port opens it itself once it has seen a host go.
    char* slave = isatty(fd) ? realpath(target.c_str(), nullptr) : nullptr;
    if (slave && std::strncmp(slave, "/dev/pts/", 9) == 0) ptySlave = slave;
    std::free(slave);
    return true;
  }

  // Reads and reports what the target sends for up to waitMs; false when it failed or went away.
  bool ReadReplies(int waitMs) {
    const TClock::time_point until = TClock::now() + std::chrono::milliseconds(waitMs);
    if (!answers || fd < 0) {
      while (!::Stopped && TClock::now() < until) poll(nullptr, 0, static_cast<int>(std::max<int64_t>(1, (until - TClock::now()) / std::chrono::milliseconds(1))));
      return true;
    }
    while (!::Stopped) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        failure = std::string("cannot wait for the target: ") + std::strerror(errno);
        return false;
      }
      if (ready == 0) return true;
      uint8_t buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        std::printf("REPLY %llu:", static_cast<unsigned long long>(ElapsedMs()));
        for (ssize_t i = 0; i < n; ++i) std::printf(" %02X", buffer[i]);
        std::printf("\n");
        std::fflush(stdout);
        replyBytes += static_cast<uint64_t>(n);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // End of file on a socket, EIO on a terminal whose other side is gone, or POLLHUP without data.
      failure = n == 0 || errno == EIO ? std::string("the target went away")
                                       : std::string("cannot read from the target: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

  uint64_t NowMs() override { return ElapsedMs(); }

  bool WaitUntil(uint64_t atMs) override {
    while (!::Stopped) {
      const uint64_t now = ElapsedMs();
      if (now >= atMs) return true;
      // In steps of at most a second, so the wait is an int whatever the time; +1: poll's milliseconds round
      // down, and a block must never go out before its time.
      const uint64_t step = std::min<uint64_t>(atMs - now, kWaitStepMs);
      if (!ReadReplies(static_cast<int>(step) + 1)) return false;
    }
    return true;
  }

  bool Send(const std::vector<uint8_t>& bytes) override {
    std::string error;
    if (!WriteAll(fd, bytes.data(), bytes.size(), kWriteTimeoutMs, &error)) {
      failure = "cannot send to the target: " + error;
      return false;
    }
    bytesSent += bytes.size();
    ++blocksSent;
    return ReadReplies(0);
  }

  // A file takes the recording's bytes only: there is no host to change.
  bool Close() override {
    if (!answers) return true;
    if (!ReadReplies(0)) return false;
    // Watched from before the close, so the emulator's open after it is not missed.
    if (!ptySlave.empty()) {
      if (opens < 0) opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (opens >= 0) openWatch = inotify_add_watch(opens, ptySlave.c_str(), IN_OPEN);
    }
    close(fd);
    fd = -1;
    return true;
  }

  bool WaitHostGone(uint64_t atMs) override {
    if (openWatch < 0) return true;
    while (!::Stopped) {
      const uint64_t now = ElapsedMs();
      if (now >= atMs) break;
      pollfd p{opens, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(atMs - now)) > 0) break;
    }
    inotify_rm_watch(opens, openWatch);
    openWatch = -1;
    alignas(inotify_event) char events[4096];
    while (read(opens, events, sizeof events) > 0) {
    }
    return true;
  }

  bool Reopen() override {
    if (fd >= 0) return true;
    std::string error;
    if (Open(error)) {
      ++hostChanges;
      return true;
    }
    failure = "cannot open the target again for the new host: " + error;
    return false;
  }

  bool IsOpen() override { return fd >= 0; }

  bool Stopped() override { return ::Stopped != 0; }
};

bool OpenInput(TStreamInput& input, const TPlayOptions& options) {
  std::string error;
  if (input.Open(options.file, error, !options.raw)) return true;
  std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
  return false;
}

// Sends FILE once. 0 when done, 1 when the target failed, 2 when FILE cannot be read.
int PlayOnce(TPlayer& player, TStreamInput& input, const TPlayOptions& options, bool& interrupted, TPlayPass& sent) {
  std::string error;
  switch (PlayStream(input, options, player, error, sent)) {
    case TPlayEnd::TargetFailed:
      return 1;
    case TPlayEnd::InputFailed:
      std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
      return 2;
    case TPlayEnd::Done:
      break;
  }
  interrupted = Stopped != 0;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TPlayOptions options;
  std::string error;
  switch (ParsePlayCommandLine(argc, argv, options, error)) {
    case TPlayParse::Help:
      std::fputs(kPlayUsage, stdout);
      return 0;
    case TPlayParse::Version:
      std::printf("%s\n", PlayVersionLine().c_str());
      return 0;
    case TPlayParse::Error:
      std::fprintf(stderr, "glimr-play: %s (see --help)\n", error.c_str());
      return 2;
    case TPlayParse::Run:
      break;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // FILE first: one that cannot be read ends the run before TARGET sees a host come and go. A TARGET that is
  // FILE itself (with --file) would be written while it is read.
  if (!CheckDistinctFiles({{options.file, "FILE"}}, {{options.target, "TARGET"}}, error)) {
    std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
    return 2;
  }
  auto input = std::make_unique<TStreamInput>();
  if (!OpenInput(*input, options)) return 2;
  TPlayer player;
  player.target = options.target;
  player.targetOptions.allowFile = options.allowFile;
  if (!player.Open(error)) {
    std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
    return 2;
  }
  player.start = TClock::now();
  int status = 0;
  bool interrupted = false;
  do {
    if (!input) {
      input = std::make_unique<TStreamInput>();
      if (!OpenInput(*input, options)) {
        status = 2;
        break;
      }
    }
    TPlayPass sent;
    status = PlayOnce(player, *input, options, interrupted, sent);
    input.reset();
    // Played again, a pass that sent nothing would only spin.
    if (status == 0 && options.loop && !Stopped && sent.bytes == 0) {
      std::fprintf(stderr, "glimr-play: %s holds no byte to send: nothing to loop over\n",
                   Quoted(options.file).c_str());
      status = 2;
    }
  } while (status == 0 && options.loop && !Stopped);
  // After a closing host line nothing more can come: its replies were taken before the close.
  if (status == 0 && !Stopped && player.IsOpen() && !player.ReadReplies(static_cast<int>(options.waitMs)))
    status = 1;
  if (status == 1) std::fprintf(stderr, "glimr-play: %s\n", player.failure.c_str());
  std::printf("sent %llu bytes in %llu blocks in %llu ms; %llu reply bytes",
              static_cast<unsigned long long>(player.bytesSent), static_cast<unsigned long long>(player.blocksSent),
              static_cast<unsigned long long>(player.ElapsedMs()),
              static_cast<unsigned long long>(player.replyBytes));
  if (player.hostChanges)
    std::printf("; %llu new host%s", static_cast<unsigned long long>(player.hostChanges),
                player.hostChanges == 1 ? "" : "s");
  std::printf("\n");
  if (player.fd >= 0) close(player.fd);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "glimr-play: cannot write standard output: %s\n", std::strerror(errno));
    return 2;
  }
  if (status == 0 && Stopped && !options.loop) {
    std::fprintf(stderr, "glimr-play: interrupted\n");
    return 1;
  }
  return status;
}
