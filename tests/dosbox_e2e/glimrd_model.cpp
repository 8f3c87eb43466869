// The host build of glimrd on the PC model, driven through a session the end-to-end tests also
// play in DOSBox; writes the model's 640 x 480 screen of that session as PNG.
//   glimrd-model stopped OUT.png                      the stopped menu bar after start-up
//   glimrd-model run OUT-PREFIX STREAM-FILE...        S, then each stream in turn on COM1; the
//                                                     screen once it is consumed: OUT-PREFIX-n.png
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glimrd/glimrd.h"
#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"
#include "tests/support/uart_ring.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCtrlQ = 0x1011;

int Usage() {
  std::fprintf(stderr,
               "usage: glimrd-model stopped OUT.png | glimrd-model run OUT-PREFIX STREAM-FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::vector<std::string> streams;
  std::string out;
  if (mode == "stopped" && argc == 3) {
    out = argv[2];
  } else if (mode == "run" && argc >= 4) {
    for (int i = 3; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) return Usage();
      streams.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  } else {
    return Usage();
  }

  ResetPcModel();
  bool written = true;
  int step = 0;
  size_t next = 0;  // the stream being sent
  size_t sent = 0;  // its bytes sent so far
  int quietPasses = 0;
  PcModel.pollHook = [&](TPollReason reason) {
    if (reason != TPollReason::KeyTest) return;
    auto snapshot = [&](const std::string& path) { written = WritePng(path, RenderScreen()) && written; };
    if (mode == "stopped") {
      if (step++ == 0) {
        snapshot(argv[2]);
        PushKey(kCtrlQ);
      }
      return;
    }
    switch (step) {
      case 0:
        PushKey('S');
        ++step;
        break;
      case 1:
        sent = 0;
        quietPasses = 0;
        ++step;
        [[fallthrough]];
      case 2: {
        // Like a line, the stream arrives no faster than the ring is emptied.
        const std::string& stream = streams[next];
        const size_t chunk = std::min<size_t>(64, stream.size() - sent);
        if (chunk > 0 && glimr_test::RingRoom(0) >= chunk) {
          InjectBytes(kCom1, std::string_view(stream).substr(sent, chunk));
          sent += chunk;
        }
        if (sent < stream.size()) break;
        ++next;
        ++step;
        break;
      }
      case 3:
        // Consumed: nothing in the ring, nothing pending, and a few idle passes for the blink.
        quietPasses = (!ByteWaiting(0) && RxPending.count == 0) ? quietPasses + 1 : 0;
        if (quietPasses == 3) {
          snapshot(std::string(argv[2]) + "-" + std::to_string(next) + ".png");
          if (next < streams.size()) {
            step = 1;
          } else {
            PushKey('S');
            ++step;
          }
        }
        break;
      case 4:
        PushKey(kCtrlQ);
        ++step;
        break;
      default:
        break;
    }
  };
  try {
    GlimrdMain();
  } catch (const TProgramExit& e) {
    if (e.code != 0 || !written) {
      std::fprintf(stderr, "glimrd-model: exit code %d, image %s\n", e.code,
                   written ? "written" : "not written");
      return 1;
    }
    return 0;
  } catch (const TModelStop& e) {
    std::fprintf(stderr, "glimrd-model: %s\n", e.reason.c_str());
  }
  return 1;
}
