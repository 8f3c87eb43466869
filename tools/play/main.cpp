// glimr-play: sends a recording (at its own times) or a raw stream to an LCD module, the emulator's virtual
// port or its TCP listener, and reports what comes back.
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "links/target.h"
#include "tools/play/play.h"
#include "tools/record/recording.h"

namespace {

constexpr int kWriteTimeoutMs = 5000;

volatile sig_atomic_t Stopped = 0;
void OnSignal(int) { Stopped = 1; }

using TClock = std::chrono::steady_clock;

struct TPlayer {
  int fd = -1;
  bool answers = true;  // false for a file given with --file: nothing comes back from it
  TClock::time_point start;
  uint64_t bytesSent = 0;
  uint64_t blocksSent = 0;
  uint64_t replyBytes = 0;
  std::string failure;  // why the target failed, when it did

  uint64_t ElapsedMs() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
  }

  // Reads and reports what the target sends for up to waitMs; false when it failed or went away.
  bool ReadReplies(int waitMs) {
    const TClock::time_point until = TClock::now() + std::chrono::milliseconds(waitMs);
    if (!answers) {
      while (!Stopped && TClock::now() < until) poll(nullptr, 0, static_cast<int>(std::max<int64_t>(1, (until - TClock::now()) / std::chrono::milliseconds(1))));
      return true;
    }
    while (!Stopped) {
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

  bool Send(const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!WriteAll(fd, bytes.data(), bytes.size(), kWriteTimeoutMs, &error)) {
      failure = "cannot send to the target: " + error;
      return false;
    }
    bytesSent += bytes.size();
    ++blocksSent;
    return true;
  }
};

// Sends FILE once. 0 when done, 1 when the target failed, 2 when FILE cannot be read.
int PlayOnce(TPlayer& player, const TPlayOptions& options, bool& interrupted) {
  TStreamInput input;
  std::string error;
  if (!input.Open(options.file, error)) {
    std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
    return 2;
  }
  const TClock::time_point loopStart = TClock::now();
  TInputBlock block;
  while (!Stopped && input.Next(block, error)) {
    if (input.IsRecording()) {
      const auto due = loopStart + std::chrono::milliseconds(DueMs(block.timeMs, options));
      while (!Stopped && TClock::now() < due) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - TClock::now()).count();
        if (!player.ReadReplies(static_cast<int>(left > 0 ? left : 0) + 1)) return 1;
      }
      if (Stopped) break;
    }
    if (!player.Send(block.bytes) || !player.ReadReplies(0)) return 1;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
    return 2;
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

  TTargetOptions targetOptions;
  targetOptions.allowFile = options.allowFile;
  TPlayer player;
  player.fd = OpenTarget(options.target, targetOptions, &error);
  if (player.fd < 0) {
    std::fprintf(stderr, "glimr-play: %s\n", error.c_str());
    return 2;
  }
  struct stat info {};
  player.answers = fstat(player.fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode));
  player.start = TClock::now();
  int status = 0;
  bool interrupted = false;
  do {
    status = PlayOnce(player, options, interrupted);
  } while (status == 0 && options.loop && !Stopped);
  if (status == 0 && !Stopped && !player.ReadReplies(static_cast<int>(options.waitMs))) status = 1;
  if (status == 1) std::fprintf(stderr, "glimr-play: %s\n", player.failure.c_str());
  std::printf("sent %llu bytes in %llu blocks in %llu ms; %llu reply bytes\n",
              static_cast<unsigned long long>(player.bytesSent), static_cast<unsigned long long>(player.blocksSent),
              static_cast<unsigned long long>(player.ElapsedMs()),
              static_cast<unsigned long long>(player.replyBytes));
  close(player.fd);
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
