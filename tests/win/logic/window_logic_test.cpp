// The window logic driven as a front-end drives it, with a fake view that records what the controls
// are told and fake links that open or not, record what is sent and deliver blocks on request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "win/logic/layout.h"
#include "win/logic/window_logic.h"
#include "tests/win/logic/fakes.h"

namespace {

constexpr TPixel kLime = PixelRgb(0, 255, 0);
constexpr TPixel kGray = PixelRgb(128, 128, 128);

class WindowLogicTest : public ::testing::Test {
 protected:
  // Ports COM1 to COM16 of which those in `openable` open. Discovery keeps only those: links[n] is
  // valid for them alone.
  void Make(const std::vector<int>& openable) {
    InitModule();
    TSerialLinks candidates;
    for (int n = 1; n <= 16; ++n) {
      bool opens = false;
      for (int k : openable) opens = opens || k == n;
      auto link = std::make_unique<TFakeLink>(ComPortName(n), opens, &openLog);
      links[n] = link.get();
      candidates.push_back(std::move(link));
    }
    logic = std::make_unique<TWindowLogic>(view, std::move(candidates));
  }
  void TearDown() override {
    if (logic) logic->FormClose();
  }
  static std::string Row1(uint8_t n = 20) { return FirstRow(n); }

  TFakeView view;
  std::vector<std::string> openLog;  // "COM3@9600": every open of every link, in order
  std::map<int, TFakeLink*> links;
  std::unique_ptr<TWindowLogic> logic;
};

TEST_F(WindowLogicTest, DiscoveryListsOnlyThePortsThatOpenLowestSelected) {
  Make({3, 5});
  ASSERT_TRUE(logic->FormCreate());
  EXPECT_EQ(view.items[TCombo::Port], (std::vector<std::string>{"COM3", "COM5"}));
  EXPECT_EQ(view.selected[TCombo::Port], 0);
  EXPECT_EQ(logic->Port(), links[3]);
  // Each port probed once, in increasing number; the found ones are left closed.
  std::vector<std::string> probes;
  for (int n = 1; n <= 16; ++n) probes.push_back(ComPortName(n) + "@9600");
  EXPECT_EQ(openLog, probes);
  EXPECT_FALSE(links[3]->IsOpen());
  EXPECT_FALSE(links[5]->IsOpen());
  EXPECT_EQ(view.captions, (std::vector<std::string>{BacklightCaption, ContrastCaption, GpoCaption}));
  EXPECT_EQ(view.items[TCombo::Baud], (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200"}));
  EXPECT_EQ(view.selected[TCombo::Baud], 4);
  EXPECT_EQ(view.selected[TCombo::Cols], 1);
  EXPECT_EQ(view.selected[TCombo::Rows], 1);

  // Picking COM5 makes the next Start open port 5.
  logic->CBPortChange(1);
  logic->BtnStartClick();
  EXPECT_TRUE(links[5]->IsOpen());
  EXPECT_EQ(links[5]->opens.back(), 19200u);
  EXPECT_FALSE(links[3]->IsOpen());
}

TEST_F(WindowLogicTest, NoPortFoundSaysSoAndNothingTicksIntoTheSurface) {
  Make({});
  EXPECT_FALSE(logic->FormCreate());
  EXPECT_EQ(view.messages, std::vector<std::string>{kNoPortsText});
  const std::vector<TPixel> before = view.surface.Pixels();
  logic->CursorTimerTimer();
  logic->BtnStartClick();
  EXPECT_EQ(view.surface.Pixels(), before);
  EXPECT_TRUE(view.invalidated.empty());
}

TEST_F(WindowLogicTest, StartAndStopSetEveryControlAndThePanel) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  EXPECT_TRUE(logic->Running());
  EXPECT_EQ(view.startCaption, kStopCaption);
  EXPECT_FALSE(view.choicesEnabled);
  EXPECT_TRUE(view.captionsEnabled);
  EXPECT_EQ(view.values, (std::vector<std::string>{LcdState.backlightText, LcdState.contrastText, LcdState.gpoText}));
  EXPECT_TRUE(view.timerEnabled);
  EXPECT_TRUE(links[1]->IsOpen());
  EXPECT_TRUE(view.messages.empty());
  // The 20 x 4 panel was drawn and handed to the view once.
  EXPECT_EQ(view.surface.At(5, 5), kGray);
  EXPECT_EQ(view.surface.At(12, 12), kLime);
  ASSERT_EQ(view.invalidated.size(), 1u);
  EXPECT_EQ(view.invalidated[0], (TSurfaceRect{5, 5, 259, 89}));

  logic->BtnStartClick();
  EXPECT_FALSE(logic->Running());
  EXPECT_EQ(view.startCaption, kStartCaption);
  EXPECT_TRUE(view.choicesEnabled);
  EXPECT_FALSE(view.captionsEnabled);
  EXPECT_EQ(view.values, (std::vector<std::string>{"", "", ""}));
  EXPECT_FALSE(view.timerEnabled);
  EXPECT_FALSE(links[1]->IsOpen());
  for (TPixel p : view.surface.Pixels()) ASSERT_EQ(p, kFaceColour);
  EXPECT_EQ(view.invalidated.size(), 2u);
}

TEST_F(WindowLogicTest, AFailedOpenLeavesTheWindowRunningWithoutPortUntilStop) {
  Make({2});
  ASSERT_TRUE(logic->FormCreate());
  links[2]->opens_ = false;  // held by another program since creation
  logic->BtnStartClick();
  EXPECT_EQ(view.messages, std::vector<std::string>{kOpenErrorText});
  EXPECT_TRUE(logic->Running());
  EXPECT_EQ(view.startCaption, kStopCaption);
  EXPECT_FALSE(view.choicesEnabled);
  EXPECT_EQ(view.surface.At(12, 12), kLime);  // the panel is drawn
  links[2]->Receive("never");
  EXPECT_EQ(Row1(5), "     ");
  logic->BtnStartClick();
  EXPECT_FALSE(logic->Running());
  EXPECT_EQ(view.messages.size(), 1u);  // no further message
}

// The choices are the user's while stopped only; what reaches the logic while running changes nothing.
TEST_F(WindowLogicTest, ChoicesTakeEffectAtTheNextStartAndNotWhileRunning) {
  Make({1, 2});
  ASSERT_TRUE(logic->FormCreate());
  logic->CBColsChange(2);
  logic->CBRowsChange(0);
  logic->CBBaudChange(0);
  logic->CBColsChange(3);  // outside the list
  logic->BtnStartClick();
  EXPECT_EQ(LcdState.columns, 40);
  EXPECT_EQ(LcdState.rows, 2);
  EXPECT_EQ(links[1]->opens.back(), 1200u);
  EXPECT_EQ(view.invalidated.back(), (TSurfaceRect{5, 5, 499, 53}));  // a 40 x 2 frame

  logic->CBColsChange(0);
  logic->CBRowsChange(1);
  logic->CBBaudChange(4);
  logic->CBPortChange(1);
  EXPECT_EQ(logic->Geometry().columns, 40);
  EXPECT_EQ(logic->Geometry().rows, 2);
  EXPECT_EQ(LcdState.columns, 40);
  EXPECT_EQ(LcdState.rows, 2);
  EXPECT_EQ(logic->BaudRate(), 1200u);
  EXPECT_EQ(logic->Port(), links[1]);
}

TEST_F(WindowLogicTest, StatusCommandsRewriteAllThreeValues) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  const int before = view.valueUpdates;
  const std::vector<std::string> reset = view.values;
  links[1]->Receive("\xFE" "P\x40");
  EXPECT_EQ(view.valueUpdates, before + 1);
  EXPECT_EQ(view.values, (std::vector<std::string>{reset[0], " 64", reset[2]}));
  links[1]->Receive("\xFE" "W" "\xFE" "F" "text");
  EXPECT_EQ(view.valueUpdates, before + 3);
  EXPECT_EQ(view.values, (std::vector<std::string>{LcdState.backlightText, " 64", LcdState.gpoText}));
  EXPECT_NE(view.values[0], reset[0]);
  EXPECT_NE(view.values[2], reset[2]);
}

TEST_F(WindowLogicTest, ACommandSplitOverTwoBlocksActsWithTheSecond) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  links[1]->Receive("ab\xFE");
  EXPECT_EQ(logic->RxPending().count, 1);
  links[1]->Receive("G\x05\x01X");
  EXPECT_EQ(logic->RxPending().count, 0);
  EXPECT_EQ(Row1(5), "ab  X");
}

// A new host starts clean: the old host's half command does not take its first bytes, and the session's
// lines (trace, Command log) are told, while running only.
TEST_F(WindowLogicTest, ANewHostDropsTheHalfCommandAndTheSessionIsTold) {
  struct TObserver : TSessionObserver {
    void Started(uint8_t, uint8_t, uint32_t) override {}
    void BlockArrived(const uint8_t*, uint32_t) override {}
    void ByteHandled(uint8_t, const TIntakeResult&) override {}
    void BlockDone() override {}
    void Stopped() override {}
    void HostChanged() override { ++hostChanges; }
    int hostChanges = 0;
  } observer;
  Make({1});
  logic->SetSessionObserver(&observer);
  ASSERT_TRUE(logic->FormCreate());
  links[1]->NewHost();
  logic->BtnStartClick();
  links[1]->Receive("\xFE" "G\x05");
  links[1]->NewHost();
  links[1]->Receive("AB");
  EXPECT_EQ(Row1(3), "AB ");
  EXPECT_EQ(observer.hostChanges, 1);
  logic->BtnStartClick();
  links[1]->NewHost();
  EXPECT_EQ(observer.hostChanges, 1);
  logic->SetSessionObserver(nullptr);
}

TEST_F(WindowLogicTest, TheReplyIsSentBeforeTheTextAfterItIsDrawn) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  links[1]->Receive("\xFE" "7" "AB");
  ASSERT_EQ(links[1]->sent, std::vector<uint8_t>{5});
  EXPECT_EQ(links[1]->rowOneAtSend[0], "    ");
  EXPECT_EQ(Row1(2), "AB");
}

// --type-code: every Start takes it, so the type query answers it, and the firmware query of the
// extended set stays as it is.
TEST_F(WindowLogicTest, TheTypeQueryAnswersTheTypeCodeOption) {
  Make({1});
  TWindowOptions options;
  options.typeCode = 0x56;
  logic->SetViewOptions(options);
  logic->SetExtendedOptions(true, 0, false);
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  links[1]->Receive("\xFE" "7" "\xFE" "6");
  EXPECT_EQ(links[1]->sent, (std::vector<uint8_t>{0x56, kFirmwareVersion}));
  // A type code set while running (a recording's header) waits for the next Start.
  logic->SetTypeCode(7);
  links[1]->Receive("\xFE" "7");
  EXPECT_EQ(links[1]->sent.back(), 0x56);
  logic->BtnStartClick();
  logic->BtnStartClick();
  links[1]->Receive("\xFE" "7");
  EXPECT_EQ(links[1]->sent.back(), 7);
  logic->BtnStartClick();
  ModuleOptions = {};
}

// What a block draws is handed to the view once, as one rectangle; a paint of an area the logic
// asked for only copies, a paint of any other area (the window was uncovered) draws the panel again.
TEST_F(WindowLogicTest, ABlockIsShownOnceAndOnlyAnUncoveredPaintRedraws) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  logic->PaintBoxPaintEvent({0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight});
  view.invalidated.clear();
  links[1]->Receive("Hello");
  ASSERT_EQ(view.invalidated.size(), 1u);
  EXPECT_EQ(view.invalidated[0], (TSurfaceRect{13, 13, 71, 29}));  // cells 1 to 5 of row 1

  // Spoil a pixel inside that area: the paint of it copies and redraws nothing.
  TPaintBox& box = view.surface.Box();
  box.pixels[20 * kPanelSurfaceWidth + 30] = 0xFFFF0000u;
  logic->PaintBoxPaintEvent(view.invalidated[0]);
  EXPECT_EQ(view.surface.At(30, 20), 0xFFFF0000u);
  EXPECT_EQ(view.invalidated.size(), 1u);

  // The same pixel under an uncovered area: the panel is drawn again and shown by the next paint.
  logic->PaintBoxPaintEvent({0, 0, 40, 40});
  EXPECT_NE(view.surface.At(30, 20), 0xFFFF0000u);
  ASSERT_EQ(view.invalidated.size(), 2u);
  EXPECT_EQ(view.invalidated[1], (TSurfaceRect{5, 5, 259, 89}));
  // That next paint copies only.
  logic->PaintBoxPaintEvent(view.invalidated[1]);
  EXPECT_EQ(view.invalidated.size(), 2u);
}

TEST_F(WindowLogicTest, WhileStoppedAPaintDrawsNothing) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->PaintBoxPaintEvent({0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight});
  for (TPixel p : view.surface.Pixels()) ASSERT_EQ(p, kFaceColour);
  EXPECT_TRUE(view.invalidated.empty());
}

TEST_F(WindowLogicTest, ClosingWhileRunningClosesThePortAndStopsTheTimer) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  logic->FormClose();
  EXPECT_FALSE(links[1]->IsOpen());
  EXPECT_FALSE(view.timerEnabled);
  const std::vector<TPixel> before = view.surface.Pixels();
  logic->CursorTimerTimer();
  logic->PaintBoxPaintEvent({0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight});
  EXPECT_EQ(view.surface.Pixels(), before);
}

// --- Options beyond the plain window: the extended command set and the keypad -----------------

TEST_F(WindowLogicTest, KeypadKeysGoToTheHostOnlyWhileShownAndRunning) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  EXPECT_TRUE(view.keypadShown.empty());  // hidden by default: the front-end is never told
  logic->BtnStartClick();
  logic->KeypadKeyPress(kKeyUp);
  EXPECT_TRUE(links[1]->sent.empty());
  logic->KeypadClick();
  EXPECT_EQ(view.keypadShown, std::vector<bool>{true});
  logic->KeypadKeyPress(kKeyUp);
  logic->KeypadKeyPress(KeypadMatrixKey(5, 5));
  EXPECT_EQ(links[1]->sent, (std::vector<uint8_t>{'C', 'Y'}));
  logic->BtnStartClick();  // stopped: the port is closed
  logic->KeypadKeyPress(kKeyUp);
  EXPECT_EQ(links[1]->sent.size(), 2u);
}

TEST_F(WindowLogicTest, ExtendedItemChangesOnlyWhileStoppedAndEachStartTakesIt) {
  Make({1});
  logic->SetExtendedOptions(true, 4, true);
  ASSERT_TRUE(logic->FormCreate());
  EXPECT_EQ(view.keypadShown, std::vector<bool>{true});
  logic->BtnStartClick();
  EXPECT_FALSE(logic->ExtendedCommandsEnabled());
  logic->ExtendedCommandsClick();
  EXPECT_TRUE(logic->ExtendedCommands());
  links[1]->Receive("\xFE" "6" "\xFE" "W\x02" "\xFE" "O");
  EXPECT_EQ(links[1]->sent, std::vector<uint8_t>{kFirmwareVersion});
  EXPECT_TRUE(ExtendedState.outputs[1]);
  logic->KeypadKeyPress(kKeyEnter);  // held until polled
  EXPECT_EQ(links[1]->sent.size(), 1u);
  links[1]->Receive("\xFE&");
  EXPECT_EQ(links[1]->sent, (std::vector<uint8_t>{kFirmwareVersion, kKeyEnter}));

  logic->BtnStartClick();
  EXPECT_TRUE(logic->ExtendedCommandsEnabled());
  logic->ExtendedCommandsClick();
  EXPECT_FALSE(logic->ExtendedCommands());
  logic->BtnStartClick();
  links[1]->Receive("\xFE" "6" "\x0C");
  EXPECT_EQ(links[1]->sent.size(), 2u);
  EXPECT_EQ(Row1(1), "\x0C");
}

// --size and --baud preselect the choices; the defaults stay the window's own.
TEST_F(WindowLogicTest, PreselectedChoicesAreSelectedAndUsedByStart) {
  Make({1});
  TWindowOptions options;
  options.columns = 16;
  options.rows = 2;
  options.baud = 1200;
  logic->SetViewOptions(options);
  ASSERT_TRUE(logic->FormCreate());
  EXPECT_EQ(view.selected[TCombo::Cols], 0);
  EXPECT_EQ(view.selected[TCombo::Rows], 0);
  EXPECT_EQ(view.selected[TCombo::Baud], 0);
  logic->BtnStartClick();
  EXPECT_EQ(links[1]->opens.back(), 1200u);
  EXPECT_EQ(view.invalidated.back(), (TSurfaceRect{5, 5, 211, 53}));  // a 16 x 2 frame
  EXPECT_EQ(view.zoom, 1);  // the window is left as it is
}

std::vector<std::string> Texts(const std::vector<TPanelMenuItem>& items) {
  std::vector<std::string> texts;
  for (const TPanelMenuItem& item : items) texts.push_back(item.text);
  return texts;
}

const TPanelMenuItem& Item(const std::vector<TPanelMenuItem>& items, TPanelCommand command) {
  for (const TPanelMenuItem& item : items)
    if (item.command == command) return item;
  throw std::runtime_error("no such item");
}

TEST_F(WindowLogicTest, TheMenuFollowsTheZoomAndTheChecks) {
  Make({1});
  ASSERT_TRUE(logic->FormCreate());
  auto menu = logic->PanelMenu();
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Copy panel", "Save panel as PNG\u2026", "Zoom in", "Zoom out",
                                                   "Show backlight", "Extended commands", "Keypad"}));
  EXPECT_TRUE(Item(menu, TPanelCommand::ZoomIn).enabled);
  EXPECT_FALSE(Item(menu, TPanelCommand::ZoomOut).enabled);
  EXPECT_FALSE(Item(menu, TPanelCommand::ShowBacklight).checked);

  for (int z = 2; z <= 4; ++z) {
    logic->PanelMenuCommand(TPanelCommand::ZoomIn);
    EXPECT_EQ(view.zoom, z);
  }
  logic->PanelMenuCommand(TPanelCommand::ZoomIn);  // no zoom beyond 4
  EXPECT_EQ(logic->Zoom(), 4);
  logic->PanelMenuCommand(TPanelCommand::ShowBacklight);
  menu = logic->PanelMenu();
  EXPECT_EQ(Item(menu, TPanelCommand::SavePanelZoomed).text, "Save panel as PNG at 4\u00D7\u2026");
  EXPECT_FALSE(Item(menu, TPanelCommand::ZoomIn).enabled);
  EXPECT_TRUE(Item(menu, TPanelCommand::ZoomOut).enabled);
  EXPECT_TRUE(Item(menu, TPanelCommand::ShowBacklight).checked);
  logic->BtnStartClick();
  EXPECT_FALSE(Item(logic->PanelMenu(), TPanelCommand::ExtendedCommands).enabled);  // only while stopped
}

// The zoom that fits: the largest up to the one asked for whose window fits the room the screen leaves
// for the client area; never below 1, and no limit when the room is not known.
struct TFitCase {
  const char* name;
  int wanted;
  TScreenRoom room;
  int zoom;
};
void PrintTo(const TFitCase& c, std::ostream* os) { *os << c.name; }
class FittingZoomCase : public ::testing::TestWithParam<TFitCase> {};

TEST_P(FittingZoomCase, IsTheLargestThatFits) {
  const TFitCase& c = GetParam();
  EXPECT_EQ(FittingZoom(c.wanted, c.room), c.zoom);
  const TZoomedWindow w = ZoomedWindow(c.zoom);
  if (c.room.Known() && c.zoom > 1) {
    EXPECT_TRUE(w.clientWidth <= c.room.width && w.clientHeight <= c.room.height);
  }
}

const TFitCase kFits[] = {
    {"unknown_room", 4, {}, 4},
    {"full_hd_4", 4, {1920, 1040}, 3},  // 2016 x 710 is too wide
    {"full_hd_3", 3, {1920, 1040}, 3},
    {"wxga_4", 4, {1280, 770}, 2},
    {"xga_3", 3, {1024, 740}, 2},
    {"svga_2", 2, {800, 570}, 1},
    {"exact_fit_3", 3, {1512, 597}, 3},
    {"one_pixel_short_wide", 3, {1511, 597}, 2},
    {"one_pixel_short_high", 3, {1512, 596}, 2},
    {"tiny_screen_keeps_1", 4, {320, 200}, 1},
    {"beyond_4_is_4", 9, {4000, 3000}, 4},
    {"below_1_is_1", 0, {4000, 3000}, 1},
};
INSTANTIATE_TEST_SUITE_P(Window, FittingZoomCase, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

// After a zoom the window stays on the screen: moved left and up only as far as it runs past the free
// area's right or bottom edge, never past its left or top edge.
TEST(PlaceOnScreen, MovesTheWindowBackOntoTheScreenOnlyAsFarAsNeeded) {
  const TSurfaceRect area{0, 0, 1024, 740};  // a 1024 x 768 screen with a 28-pixel panel at the bottom
  struct TCase {
    TWindowPlace at;
    int width, height;
    TWindowPlace placed;
  };
  const TCase cases[] = {
      {{43, 51}, 504, 371, {43, 51}},      // the plain window fits where it stands
      {{43, 51}, 1008, 484, {16, 51}},     // zoom 2: 27 pixels too far right
      {{43, 300}, 1008, 484, {16, 256}},   // and too low
      {{43, 51}, 1024, 740, {0, 0}},       // exactly the area
      {{43, 51}, 1100, 800, {0, 0}},       // larger (cannot happen after FittingZoom): the top-left corner shows
      {{-20, -5}, 504, 371, {0, 0}},       // partly off the left and top: onto the area
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PlaceOnScreen(c.at, c.width, c.height, area), c.placed) << c.at.left << "," << c.at.top << " " << c.width;
}

// --zoom and the zoom in: lowered to what fits, with the reason told once each time; zoom out is never
// refused.
TEST_F(WindowLogicTest, ZoomIsLoweredToFitTheScreenAndTheUserIsTold) {
  Make({1});
  view.room = {1280, 770};
  TWindowOptions options;
  options.zoom = 4;
  logic->SetViewOptions(options);
  ASSERT_TRUE(logic->FormCreate());
  EXPECT_EQ(logic->Zoom(), 2);
  EXPECT_EQ(view.zoom, 2);
  EXPECT_EQ(view.messages, std::vector<std::string>{"Zoom 4 does not fit on this screen: the window would be 2016 x 710 "
                                                    "pixels, the screen has room for 1280 x 770. The panel is shown at "
                                                    "zoom 2."});
  logic->PanelMenuCommand(TPanelCommand::ZoomIn);
  EXPECT_EQ(logic->Zoom(), 2);
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[1].rfind("Zoom 3 does not fit on this screen", 0), 0u) << view.messages[1];
  logic->PanelMenuCommand(TPanelCommand::ZoomOut);
  EXPECT_EQ(view.zoom, 1);
  logic->PanelMenuCommand(TPanelCommand::ZoomIn);
  EXPECT_EQ(view.zoom, 2);
  EXPECT_EQ(view.messages.size(), 2u);
}

// The backlight view: off by default; on, the glass is shown darker while the host has the backlight
// off, and every change of that asks for the whole panel to be shown again. The surface stays as drawn.
class BacklightView : public WindowLogicTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BacklightView, DarkensTheShownGlassOnlyWhenAskedFor) {
  const bool viewOn = GetParam();
  Make({1});
  TWindowOptions options;
  options.showBacklight = viewOn;
  logic->SetViewOptions(options);
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  EXPECT_FALSE(logic->GlassDimmed());
  view.invalidated.clear();
  links[1]->Receive("\xFE" "F");
  EXPECT_EQ(logic->GlassDimmed(), viewOn);
  EXPECT_EQ(view.surface.At(12, 12), kLime);
  const TSurfaceRect whole{0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight};
  EXPECT_EQ(view.invalidated, viewOn ? std::vector<TSurfaceRect>{whole} : std::vector<TSurfaceRect>{});
  logic->PanelMenuCommand(TPanelCommand::CopyPanel);
  EXPECT_EQ(view.copied.At(12, 12), (viewOn ? kDarkGlass : kLime) & 0xFFFFFF);
  EXPECT_EQ(view.copied.At(5, 5), kGray & 0xFFFFFF);
  links[1]->Receive(std::string("\xFE" "B\x00", 3));  // on, no time-out
  EXPECT_FALSE(logic->GlassDimmed());
}
INSTANTIATE_TEST_SUITE_P(Window, BacklightView, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ViewOn" : "ViewOff"); });

// Copy panel gives the panel as drawn for every geometry: its frame and glass, nothing of the paint box
// around it (the frame's outer pixels are the picture's edges).
struct TCropCase {
  const char* name;
  uint8_t columns, rows;
  int width, height;  // at 1x
};
void PrintTo(const TCropCase& c, std::ostream* os) { *os << c.name; }
class PanelCrop : public WindowLogicTest, public ::testing::WithParamInterface<TCropCase> {};

TEST_P(PanelCrop, IsTheFrameAndGlassOfTheGeometry) {
  const TCropCase& c = GetParam();
  Make({1});
  TWindowOptions options;
  options.columns = c.columns;
  options.rows = c.rows;
  options.zoom = 2;
  logic->SetViewOptions(options);
  ASSERT_TRUE(logic->FormCreate());
  logic->BtnStartClick();
  links[1]->Receive("crop\xFF");
  logic->PanelMenuCommand(TPanelCommand::CopyPanel);
  const TSurfaceRect panel = PanelArea(c.columns, c.rows);
  EXPECT_EQ(panel.Width(), c.width);
  EXPECT_EQ(panel.Height(), c.height);
  ASSERT_EQ(view.copied.width, 2 * c.width);
  ASSERT_EQ(view.copied.height, 2 * c.height);
  const uint32_t frame = view.surface.At(panel.left, panel.top) & 0xFFFFFF;
  EXPECT_NE(frame, kFaceColour & 0xFFFFFF);
  for (int x = 0; x < view.copied.width; ++x) {
    ASSERT_EQ(view.copied.At(x, 0), frame) << x;
    ASSERT_EQ(view.copied.At(x, view.copied.height - 1), frame) << x;
  }
  // Just outside: the paint box's face colour all round.
  for (int x = panel.left - 1; x <= panel.right; ++x) {
    ASSERT_EQ(view.surface.At(x, panel.top - 1), kFaceColour) << x;
    ASSERT_EQ(view.surface.At(x, panel.bottom), kFaceColour) << x;
  }
  for (int y = panel.top; y < panel.bottom; ++y) {
    ASSERT_EQ(view.surface.At(panel.left - 1, y), kFaceColour) << y;
    ASSERT_EQ(view.surface.At(panel.right, y), kFaceColour) << y;
  }
  logic->BtnStartClick();
}

const TCropCase kCrops[] = {
    {"16x2", 16, 2, 206, 48}, {"16x4", 16, 4, 206, 84}, {"20x2", 20, 2, 254, 48},
    {"20x4", 20, 4, 254, 84}, {"40x2", 40, 2, 494, 48}, {"40x4", 40, 4, 494, 84},
};
INSTANTIATE_TEST_SUITE_P(Window, PanelCrop, ::testing::ValuesIn(kCrops),
                         [](const auto& info) { return std::string("g") + info.param.name; });

// The pictures: the copy at the zoom shown, the saves at 1x and at the zoom, each pixel a block.
TEST_F(WindowLogicTest, PicturesAreThePanelWithEveryPixelABlock) {
  Make({1});
  TWindowOptions options;
  options.zoom = 3;
  logic->SetViewOptions(options);
  ASSERT_TRUE(logic->FormCreate());
  EXPECT_EQ(view.zoom, 3);
  logic->BtnStartClick();
  links[1]->Receive("Zoom\xFF");
  logic->PanelMenuCommand(TPanelCommand::CopyPanel);
  const TRgbImage& z3 = view.copied;
  const TSurfaceRect panel = PanelArea(20, 4);  // the default geometry's frame and glass
  ASSERT_EQ(z3.width, 3 * panel.Width());
  ASSERT_EQ(z3.height, 3 * panel.Height());
  for (int y = 0; y < z3.height; ++y)
    for (int x = 0; x < z3.width; ++x)
      ASSERT_EQ(z3.At(x, y), view.surface.At(panel.left + x / 3, panel.top + y / 3) & 0xFFFFFF) << x << "," << y;

  const std::string path = ::testing::TempDir() + "glimr_panel_" + std::to_string(::getpid()) + ".png";
  view.savePath = path;
  logic->PanelMenuCommand(TPanelCommand::SavePanel);
  TRgbImage saved;
  ASSERT_TRUE(ReadPng(path, saved));
  EXPECT_EQ(saved, PanelPicture(view.surface.Box(), panel, 1, false));
  logic->PanelMenuCommand(TPanelCommand::SavePanelZoomed);
  ASSERT_TRUE(ReadPng(path, saved));
  EXPECT_EQ(saved, z3);
  EXPECT_EQ(view.suggestedNames, (std::vector<std::string>{"glimr-panel.png", "glimr-panel-3x.png"}));
  std::remove(path.c_str());

  // Cancelled: nothing written, nothing said. Unwritable: said.
  view.savePath = "";
  logic->PanelMenuCommand(TPanelCommand::SavePanel);
  EXPECT_TRUE(view.messages.empty());
  view.savePath = "/nonexistent-dir/panel.png";
  logic->PanelMenuCommand(TPanelCommand::SavePanel);
  EXPECT_EQ(view.messages, std::vector<std::string>{"Could not write /nonexistent-dir/panel.png."});
}

TEST(ZoomedWindow, GrowsThePanelAndMovesTheRestDown) {
  const TZoomedWindow one = ZoomedWindow(1);
  EXPECT_EQ(one.clientWidth, 504);
  EXPECT_EQ(one.clientHeight, 371);
  EXPECT_EQ(one.shiftDown, 0);
  const TZoomedWindow three = ZoomedWindow(3);
  EXPECT_EQ(three.paintBoxWidth, 1515);
  EXPECT_EQ(three.paintBoxHeight, 339);
  EXPECT_EQ(three.shiftDown, 226);
  EXPECT_EQ(three.clientHeight, 371 + 226);
  EXPECT_EQ(three.clientWidth, 1512);
}

}  // namespace
