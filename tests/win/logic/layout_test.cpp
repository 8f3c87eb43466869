// The layout table as the front-ends walk it: each control at its own index, parents before their
// children, a focus order of controls that take tab stops, in their parents' tab order; and the
// table's places, sizes and captions against the window as designed.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "win/logic/layout.h"

namespace {

TEST(Layout, EveryControlSitsAtItsIndexAfterItsParent) {
  for (int i = 0; i < kControlCount; ++i) {
    const TControlLayout& c = kControls[i];
    EXPECT_EQ(static_cast<int>(c.id), i) << c.name;
    EXPECT_EQ(&ControlLayout(c.id), &c) << c.name;
    if (c.parent != kNoParent) {
      EXPECT_LT(static_cast<int>(c.parent), i) << c.name;
      EXPECT_EQ(ControlLayout(c.parent).kind, TControlKind::GroupBox) << c.name;
    }
  }
}

// Tab order within each parent is 0, 1, 2 ... without gaps, and the focus order visits the window's
// controls by tab order, entering a group where it stands.
TEST(Layout, FocusOrderFollowsTheTabOrdersOfTheTable) {
  std::vector<TControl> expected;
  auto visit = [&](auto&& self, TControl parent) -> void {
    for (int order = 0;; ++order) {
      const TControlLayout* next = nullptr;
      for (const TControlLayout& c : kControls)
        if (c.parent == parent && c.tabOrder == order) {
          ASSERT_EQ(next, nullptr) << "two controls with tab order " << order << " in one parent";
          next = &c;
        }
      if (next == nullptr) break;
      if (next->kind == TControlKind::GroupBox) {
        self(self, next->id);
      } else {
        expected.push_back(next->id);
      }
    }
  };
  visit(visit, kNoParent);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kFocusCount));
  for (int i = 0; i < kFocusCount; ++i) EXPECT_EQ(kFocusOrder[i], expected[i]) << i;
}

// The window as it is meant to look, written out here rather than taken from the code's constants:
// each control's parent, place, size, caption, tab stop and state at creation.
struct TExpectedControl {
  const char* name;
  const char* parent;  // "" for the window
  int left, top, width, height;
  const char* caption;
  int tabOrder;
  bool enabled, rightAligned;
};
const TExpectedControl kWindowAsDesigned[] = {
    {"PaintBox", "", 0, 0, 505, 113, "", -1, true, false},
    {"BtnStart", "", 8, 332, 75, 25, "Start", 0, true, false},
    {"GroupConfig", "", 16, 128, 185, 185, "Configuration", 1, true, false},
    {"LBLPort", "GroupConfig", 16, 30, 27, 16, "Port:", -1, true, false},
    {"CBPort", "GroupConfig", 96, 24, 73, 24, "", 0, true, false},
    {"LBLBaud", "GroupConfig", 16, 68, 71, 16, "Port Speed:", -1, true, false},
    {"CBBaud", "GroupConfig", 96, 65, 73, 24, "", 1, true, false},
    {"LBLCols", "GroupConfig", 16, 108, 55, 16, "Columns:", -1, true, false},
    {"CBCols", "GroupConfig", 96, 105, 73, 24, "", 2, true, false},
    {"LBLRows", "GroupConfig", 16, 148, 37, 16, "Rows:", -1, true, false},
    {"CBRows", "GroupConfig", 96, 145, 73, 24, "", 3, true, false},
    {"GroupStatus", "", 368, 132, 121, 101, "Status", 2, true, false},
    {"LBLStatus1", "GroupStatus", 16, 24, 33, 16, "", -1, false, false},
    {"LBLStatus2", "GroupStatus", 16, 48, 33, 16, "", -1, false, false},
    {"LBLStatus3", "GroupStatus", 16, 72, 33, 16, "", -1, false, false},
    {"LBLStatDat1", "GroupStatus", 102, 24, 3, 16, "", -1, true, true},
    {"LBLStatDat2", "GroupStatus", 102, 48, 3, 16, "", -1, true, true},
    {"LBLStatDat3", "GroupStatus", 102, 72, 3, 16, "", -1, true, true},
};

TEST(Layout, TheTableIsTheWindowAsDesigned) {
  ASSERT_EQ(std::size(kWindowAsDesigned), static_cast<size_t>(kControlCount));
  for (int i = 0; i < kControlCount; ++i) {
    const TExpectedControl& e = kWindowAsDesigned[i];
    const TControlLayout& c = kControls[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(c.name, e.name);
    EXPECT_STREQ(c.parent == kNoParent ? "" : ControlLayout(c.parent).name, e.parent);
    EXPECT_EQ(c.left, e.left);
    EXPECT_EQ(c.top, e.top);
    EXPECT_EQ(c.width, e.width);
    EXPECT_EQ(c.height, e.height);
    EXPECT_STREQ(c.caption, e.caption);
    EXPECT_EQ(c.tabOrder, e.tabOrder);
    EXPECT_EQ(c.enabled, e.enabled);
    EXPECT_EQ(c.rightAligned, e.rightAligned);
  }
  EXPECT_EQ(kWindowLayout.clientWidth, 504);
  EXPECT_EQ(kWindowLayout.clientHeight, 371);
  EXPECT_EQ(kWindowLayout.left, 43);
  EXPECT_EQ(kWindowLayout.top, 51);
  EXPECT_STREQ(kWindowLayout.fontName, "MS Sans Serif");
  EXPECT_EQ(kWindowLayout.fontPixelHeight, 13);
  EXPECT_EQ(kWindowLayout.itemHeight, 16);
  EXPECT_EQ(kWindowLayout.valueRightEdge, 105);
}

}  // namespace
