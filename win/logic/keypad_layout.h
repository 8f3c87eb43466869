// The window's keypad and its context-menu items: where the keypad sits, its keys and their captions,
// and the menu texts. Toolkit-free, read by every front-end and its tests.
#pragma once
#include <cstdint>

#include "core/keypad.h"

// A rectangle by its top-left corner and its size, in the coordinates of its parent.
struct TKeypadRect {
  int left, top, width, height;
};

// The group sits in the window's free space between the Configuration and the Status groups, level with
// the Configuration group; hidden, it leaves the window's layout as it is.
constexpr TKeypadRect kKeypadGroupRect = {208, 128, 152, 185};
constexpr const char* kKeypadGroupCaption = "Keypad";

constexpr int kKeypadKeySize = 26;
constexpr int kKeypadKeyPitchX = 28;
constexpr int kKeypadKeyPitchY = 30;
constexpr int kKeypadFirstKeyLeft = 8;
constexpr int kKeypadFirstKeyTop = 24;

// Key (row, col) of the 5 x 5 matrix, both 1-based, inside the group.
constexpr TKeypadRect KeypadKeyRect(uint8_t row, uint8_t col) {
  return {kKeypadFirstKeyLeft + (col - 1) * kKeypadKeyPitchX, kKeypadFirstKeyTop + (row - 1) * kKeypadKeyPitchY,
          kKeypadKeySize, kKeypadKeySize};
}
static_assert(KeypadKeyRect(5, 5).left + kKeypadKeySize <= kKeypadGroupRect.width - 4);
static_assert(KeypadKeyRect(5, 5).top + kKeypadKeySize <= kKeypadGroupRect.height - 4);

// Captions of the keys in matrix order ('A' first): the six keys hosts map by default show what they
// do, the others the letter they send.
constexpr const char* kKeypadCaptions[kKeypadRows * kKeypadColumns] = {
    "<", ">", "^", "v", "Ent", "Esc", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y"};
constexpr const char* KeypadKeyCaption(uint8_t row, uint8_t col) {
  return kKeypadCaptions[KeypadMatrixKey(row, col) - 'A'];
}

// The panel's context menu: two check items.
constexpr const char* kExtendedCommandsItem = "Extended commands";
constexpr const char* kKeypadItem = "Keypad";
