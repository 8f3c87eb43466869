// The layout table as the front-ends walk it: each control at its own index, parents before their
// children, and a focus order of controls that take tab stops, in their parents' tab order.
#include <gtest/gtest.h>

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

TEST(Layout, ThePaintBoxIsTheCanvasSurface) {
  const TControlLayout& box = ControlLayout(TControl::PaintBox);
  EXPECT_EQ(box.width, kPanelSurfaceWidth);
  EXPECT_EQ(box.height, kPanelSurfaceHeight);
}

}  // namespace
