#include "win/logic/link_port.h"

TLinkPort::TLinkPort(std::unique_ptr<TLinkCore> link) : link_(std::move(link)) {
  // Cut once, by the link: its blocks go to the window as they are.
  link_->SetReceive([this](const uint8_t* block, uint32_t size) { DeliverBlock(block, size); });
  link_->SetHostChange([this] { HostChanged(); });
}

bool TLinkPort::Open(uint32_t baudRate) {
  link_->SetLineSpeed(baudRate);
  return link_->Open();
}
