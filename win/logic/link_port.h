// A port of the window over a link of links/ on any platform: the link reads, cuts and delivers the
// blocks and keeps the reply rule; its event source (socket notifiers, a message window) is the
// front-end's. The window's Open passes the line speed on.
#pragma once
#include <memory>

#include "links/link_core.h"
#include "win/logic/window_logic.h"

class TLinkPort : public TSerialLink {
 public:
  explicit TLinkPort(std::unique_ptr<TLinkCore> link);
  std::string Name() const override { return link_->Name(); }
  bool Open(uint32_t baudRate) override;
  void Close() override { link_->Close(); }
  bool IsOpen() const override { return link_->IsOpen(); }
  void SendByte(uint8_t byte) override { link_->SendByte(byte); }
  const TLinkCounters& Counters() const { return link_->Counters(); }

 protected:
  TLinkCore& Link() const { return *link_; }

 private:
  std::unique_ptr<TLinkCore> link_;
};
