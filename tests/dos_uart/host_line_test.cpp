// The serial driver's host change on the PC model: the host's modem lines (DSR, DCD) dropping, as a
// null-modem cable shows a host that closed its port, and where in the received bytes it falls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"
#include "tests/support/case_name.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint8_t kCts = 0x10, kDsr = 0x20, kDcd = 0x80;
constexpr uint8_t kNullModem = kCts | kDsr | kDcd;  // a host that has its port open

// One step of a line's life: the host sets its lines ('L'), a byte arrives ('B'), the program reads a
// byte ('R'), or asks for a host change and expects the answer ('C', 1 or 0).
struct TStep {
  char op;
  uint8_t value;
};

struct THostLineCase {
  const char* name;
  uint8_t linesAtOpen;
  std::vector<TStep> steps;
};

class HostLine : public ::testing::TestWithParam<THostLineCase> {
 protected:
  void SetUp() override {
    ResetPcModel();
    UartInit();
  }
};

TEST_P(HostLine, ChangesWhenTheLinesDropAndTheOldBytesAreRead) {
  const THostLineCase& c = GetParam();
  SetModemLines(kCom1, c.linesAtOpen);
  OpenPort(0, 19200, 0, 3, 0);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const TStep& s = c.steps[i];
    switch (s.op) {
      case 'L': SetModemLines(kCom1, s.value); break;
      case 'B': InjectByte(kCom1, s.value); break;
      case 'R': EXPECT_EQ(ReadByte(0), s.value) << "step " << i; break;
      case 'C': EXPECT_EQ(HostChanged(0), s.value != 0) << "step " << i; break;
    }
  }
  ClosePort(0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostLine,
    ::testing::Values(
        // A line without modem lines (DSR and DCD never up) never reports one, as before.
        THostLineCase{"NoModemLines", 0, {{'C', 0}, {'B', 'a'}, {'R', 'a'}, {'C', 0}, {'L', kCts}, {'C', 0}}},
        THostLineCase{"LinesStayUp", kNullModem, {{'C', 0}, {'B', 'a'}, {'C', 0}, {'R', 'a'}, {'C', 0}}},
        THostLineCase{"DropReportedOnce", kNullModem, {{'L', 0}, {'C', 1}, {'C', 0}, {'L', kNullModem}, {'C', 0}}},
        // The old host's last bytes are read before the change is reported.
        THostLineCase{"DropAfterTheOldBytesAreRead", kNullModem,
                      {{'B', 'a'}, {'B', 'b'}, {'L', 0}, {'C', 0}, {'R', 'a'}, {'C', 0}, {'R', 'b'}, {'C', 1}}},
        THostLineCase{"NewHostBytesAfterTheBoundary", kNullModem,
                      {{'B', 'a'}, {'L', 0}, {'C', 0}, {'L', kNullModem}, {'B', 'n'}, {'C', 0}, {'R', 'a'}, {'C', 1},
                       {'R', 'n'}, {'C', 0}}},
        // Down and up again between two calls: the delta bits keep the change, of either line alone too.
        THostLineCase{"DropAndRiseBetweenCalls", kNullModem, {{'L', 0}, {'L', kNullModem}, {'C', 1}, {'C', 0}}},
        THostLineCase{"DcdDropsAndRisesBetweenCalls", kNullModem,
                      {{'L', kCts | kDsr}, {'L', kNullModem}, {'C', 1}, {'C', 0}}},
        THostLineCase{"DsrDropsAndRisesBetweenCalls", kNullModem,
                      {{'L', kCts | kDcd}, {'L', kNullModem}, {'C', 1}, {'C', 0}}},
        THostLineCase{"DcdAloneDropsAndRisesBetweenCalls", kDcd, {{'L', 0}, {'L', kDcd}, {'C', 1}, {'C', 0}}},
        THostLineCase{"DsrAloneDrops", kDsr, {{'L', 0}, {'C', 1}}},
        THostLineCase{"DcdAloneDrops", kDcd, {{'L', 0}, {'C', 1}}},
        // A line that comes up later (the host opens after the run began, DCD after DSR) is no change.
        THostLineCase{"HostComesAfterTheStart", 0, {{'L', kDsr}, {'C', 0}, {'L', kDsr | kDcd}, {'C', 0}, {'L', kDcd},
                                                    {'C', 1}, {'L', 0}, {'C', 1}}},
        THostLineCase{"CtsAloneIsNoHost", kNullModem, {{'L', kDsr | kDcd}, {'C', 0}}}),
    glimr_test::TByName());

// A drop while the port was closed belongs to no run: the next open starts from the lines as they are.
TEST(HostLineOpen, ADropBeforeTheRunIsNoChange) {
  ResetPcModel();
  UartInit();
  SetModemLines(kCom1, 0);
  SetModemLines(kCom1, kNullModem);
  OpenPort(0, 19200, 0, 3, 0);
  EXPECT_FALSE(HostChanged(0));
  ClosePort(0);
}

}  // namespace
