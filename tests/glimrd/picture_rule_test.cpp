// glimrd's repaint draws only what changes pixels: whenever the program has caught up with the line,
// its screen is exactly the screen of repainting every cell on every definition. Each session runs
// twice on the PC model, once with the full repaint, and the screens are compared at every point at
// which the program has caught up (ring empty, nothing pending, a few idle passes for the blink).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "glimrd/glimrd.h"
#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"
#include "panel/video.h"
#include "tests/support/uart_ring.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCtrlQ = 0x1011;

struct TSession {
  std::string name;
  std::string bytes;
  std::string menuKeys;         // before S: the geometry
  size_t bytesPerPoll;          // how fast the line delivers, against one pass per byte
  uint32_t pollsPerMs;          // how fast the program runs, against the clock
  uint32_t seed;                // where the sender pauses until the program has caught up
  std::vector<size_t> pauses = {};  // or there, if given
};

void PrintTo(const TSession& s, std::ostream* out) { *out << s.name; }

// The screens at each catch-up point of the session.
std::vector<TRgbImage> Screens(const TSession& s, bool fullRepaint) {
  ResetPcModel();
  PcModel.pollLimit = 2000000;
  SetFullRepaint(fullRepaint);
  std::mt19937 pauses(s.seed);
  std::vector<TRgbImage> screens;
  size_t sent = 0;
  size_t pauseAt = 0;
  int quiet = 0;
  enum { kMenu, kStream, kCatchUp, kStop, kQuit, kDone } step = kMenu;
  uint64_t polls = 0;
  PcModel.pollHook = [&](TPollReason reason) {
    // The clock runs on, so that the block blinks across its halves while bytes arrive and a
    // deferred repaint falls due.
    if (++polls % s.pollsPerMs == 0) ++PcModel.clockMs;
    if (reason != TPollReason::KeyTest) return;
    switch (step) {
      case kMenu:
        for (char k : s.menuKeys + "S") PushKey(static_cast<uint8_t>(k));
        step = kStream;
        pauseAt = 0;
        break;
      case kStream: {
        if (!FindUart(kCom1)->Out2()) break;  // the run has not opened the port yet
        if (pauseAt <= sent) {
          pauseAt = sent + 1 + pauses() % 700;
          for (const size_t at : s.pauses)
            if (at > sent) {
              pauseAt = at;
              break;
            }
        }
        const size_t chunk = std::min({s.bytesPerPoll, s.bytes.size() - sent, pauseAt - sent});
        if (glimr_test::RingRoom(0) >= chunk) {
          InjectBytes(kCom1, std::string_view(s.bytes).substr(sent, chunk));
          sent += chunk;
        }
        if (sent == pauseAt || sent == s.bytes.size()) {
          step = kCatchUp;
          quiet = 0;
        }
        break;
      }
      case kCatchUp:
        quiet = ByteWaiting(0) ? 0 : quiet + 1;  // a command cut by the pause waits
        if (quiet == 5) {
          screens.push_back(RenderScreen());
          step = sent < s.bytes.size() ? kStream : kStop;
        }
        break;
      case kStop:
        PushKey('S');
        step = kQuit;
        break;
      case kQuit:
        PushKey(kCtrlQ);
        step = kDone;
        break;
      case kDone:
        break;
    }
  };
  try {
    GlimrdMain();
  } catch (const TProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  } catch (const TModelStop& e) {
    ADD_FAILURE() << e.reason << " at step " << step << ", " << sent << " of " << s.bytes.size() << " bytes sent";
  }
  SetFullRepaint(false);
  return screens;
}

void ExpectSameScreens(const TSession& s) {
  const std::vector<TRgbImage> full = Screens(s, true);
  const std::vector<TRgbImage> changed = Screens(s, false);
  ASSERT_FALSE(full.empty());
  ASSERT_EQ(full.size(), changed.size());
  for (size_t i = 0; i < full.size(); ++i) {
    if (full[i] == changed[i]) continue;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        ASSERT_EQ(changed[i].At(x, y), full[i].At(x, y))
            << "catch-up point " << i << " of " << full.size() << ", first differing pixel " << x << "," << y;
  }
}

// --- Streams of the corpus of real-client-like sessions ------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<TSession> ClientSessions() {
  std::vector<TSession> sessions;
  uint32_t seed = 1;
  for (const char* client : {"clock_big", "clock_module", "status_bars", "glyph_line", "module_bars", "text_pages",
                             "icon_animation", "log_scroll"}) {
    const std::string bytes = ReadFile(std::string(GLIMR_CLIENT_STREAMS) + "/" + client + ".bin");
    // Paced: the ring never holds more than a byte. Bursts: it fills, and a repaint can wait.
    sessions.push_back({std::string(client) + "_paced", bytes, "", 1, 1, seed++});
    sessions.push_back({std::string(client) + "_bursts", bytes, "", 64, 4, seed++});
  }
  return sessions;
}

class ClientPictures : public ::testing::TestWithParam<TSession> {};

TEST_P(ClientPictures, EqualTheFullRepaintsWheneverCaughtUp) {
  ASSERT_GT(GetParam().bytes.size(), 4096u) << "corpus file missing or short";
  ExpectSameScreens(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Corpus, ClientPictures, ::testing::ValuesIn(ClientSessions()),
                         [](const auto& info) { return info.param.name; });

// A repaint that waits while bytes arrive owes the cell under the underline; a hide that paints the
// strip over that cell before the repaint is drawn must find the cell drawn first, as a repaint at
// once would have left it.
TEST(DeferredRepaint, TheCursorFindsAnOwedCellDrawnBeforeItPaintsOverIt) {
  const std::string full(1, '\xFF');  // every dot lit, also in the underline's rows
  const std::string definition = "\xFEN\x03" + std::string(8, '\x15');
  for (const char* move : {"\xFEM", "\xFEL", "\xFEG\x05\x02", "\xFEH", "\xFEK"}) {
    SCOPED_TRACE(move);
    const std::string start = "\xFET\xFEJ" + full + full + "\xFEG\x01\x01";
    // After the start the cursor idles on a lit cell with its underline drawn; then a definition
    // and a move arrive together.
    ExpectSameScreens({"underline", start + definition + move + "x", "", 64, 4, 1, {start.size()}});
  }
}

// --- Random streams: every command, split, unassigned, with every argument range ------------------

std::string RandomStream(uint32_t seed, size_t length) {
  std::mt19937 rng(seed);
  auto below = [&](uint32_t n) { return static_cast<uint8_t>(rng() % n); };
  // Mostly the commands that draw, move or hide the cursor, or change glyphs.
  const std::string commands = "NNNNNhnsv#=|GGHLMJKSTXBFPVWCDQR7\x01z";
  std::string s;
  while (s.size() < length) {
    if (below(3) == 0) {
      const uint8_t c = below(10) < 3 ? below(8) : below(255);  // user glyph codes often
      s.push_back(static_cast<char>(c));
      continue;
    }
    const char command = commands[below(static_cast<uint32_t>(commands.size()))];
    s += '\xFE';
    s += command;
    int args = 0;
    switch (command) {
      case 'N': args = 9; break;
      case '#': case '=': case 'G': args = 2; break;
      case '|': args = 4; break;
      case 'P': case 'B': args = 1; break;
      default: break;
    }
    for (int i = 0; i < args; ++i) {
      // Slots and positions mostly in range, now and then beyond it.
      s.push_back(static_cast<char>(below(6) == 0 ? below(255) : (i == 0 && command == 'N') ? below(8) : below(41)));
    }
  }
  return s;
}

std::vector<TSession> RandomSessions() {
  std::vector<TSession> sessions;
  const struct {
    const char* name;
    const char* keys;
  } geometries[] = {{"20x4", ""}, {"40x2", "CCRA"}, {"16x2", "CARA"}, {"40x4", "CC"}};
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const auto& g = geometries[seed % 4];
    sessions.push_back({"seed" + std::to_string(seed) + "_" + g.name, RandomStream(seed, 3000), g.keys,
                        seed % 2 ? size_t(1) : size_t(48), seed % 3 + 1, 100 + seed});
  }
  return sessions;
}

class RandomPictures : public ::testing::TestWithParam<TSession> {};

TEST_P(RandomPictures, EqualTheFullRepaintsWheneverCaughtUp) { ExpectSameScreens(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Random, RandomPictures, ::testing::ValuesIn(RandomSessions()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
