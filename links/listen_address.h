// The grammar of a TCP listener's address, "[ADDR:]PORT", shared by every program and platform: the
// option parsers check it, each platform's listener reads its parts and resolves ADDR itself.
#pragma once
#include <cstdint>
#include <string>

struct TListenAddress {
  std::string host;  // "127.0.0.1" when none was given, for "localhost" too; brackets of "[V6ADDR]" removed
  uint16_t port = 0;  // 0: the system picks a free port
};

// "PORT", "ADDR:PORT" or "[V6ADDR]:PORT" with PORT 0 to 65535 (decimal digits, at most five) and ADDR
// not empty. False with a reason in error ("bad listen address 'TEXT': expected [ADDR:]PORT, PORT a
// number from 0 to 65535") otherwise. Whether ADDR is an address is the platform's to say.
bool SplitListenAddress(const std::string& text, TListenAddress& address, std::string* error = nullptr);

// The reason for an ADDR the platform cannot take as a numeric address.
std::string BadListenHost(const std::string& text);
