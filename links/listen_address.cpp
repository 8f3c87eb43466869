/*
 * Splits the text into host and port, checks both, and fills the caller's address only once both
 * pass, so a refused text leaves it unchanged.
 */
#include "links/listen_address.h"

#include "core/decimal.h"
#include "files/quote.h"

namespace {

std::string Expected(const std::string& text) { return "bad listen address " + Quoted(text) + ": expected [ADDR:]PORT, "; }

}  // namespace

bool SplitListenAddress(const std::string& text, TListenAddress& address, std::string* error) {
  std::string host = "127.0.0.1";
  std::string port = text;
  // The last colon splits, since an IPv6 address has its own: "[::1]:5000" gives "[::1]" and
  // "5000", then "::1" without brackets.
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") host = "127.0.0.1";
  }
  uint64_t n = 0;
  if (!ParseWholeNumber(port, 65535, n)) {
    if (error) *error = Expected(text) + "PORT a number from 0 to 65535";
    return false;
  }
  // Reached by ":5000" or "[]:5000"; a bad port is reported first.
  if (host.empty()) {
    if (error) *error = BadListenHost(text);
    return false;
  }
  address.host = host;
  address.port = static_cast<uint16_t>(n);
  return true;
}

std::string BadListenHost(const std::string& text) {
  return Expected(text) + "ADDR a numeric IPv4 or [IPv6] address or localhost";
}
