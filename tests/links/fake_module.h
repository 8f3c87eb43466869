// Just enough of the module for link tests: 0xFE '7' answers 5, 0xFE and one more byte is a
// command, anything else is text. A host change empties a half-received command, as the window does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "links/link.h"

struct TFakeModule {
  explicit TFakeModule(TLink& link) : link_(link) {
    link.SetReceive([this](const uint8_t* data, uint32_t size) {
      for (uint32_t i = 0; i < size; ++i) Take(data[i]);
    });
    link.SetHostChange([this] {
      pending = false;
      ++hostChanges;
      textAtChange.push_back(text);
    });
  }
  void Take(uint8_t byte) {
    if (pending) {
      pending = false;
      if (byte == '7') link_.SendByte(5);
      ++commands;
      return;
    }
    if (byte == 0xFE) {
      pending = true;
      return;
    }
    text += static_cast<char>(byte);
  }
  TLink& link_;
  bool pending = false;
  int commands = 0;
  int hostChanges = 0;
  std::string text;
  std::vector<std::string> textAtChange;  // the text seen when each host change came
};
