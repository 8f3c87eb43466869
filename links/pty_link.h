// The virtual port: a pseudo-terminal this program owns, whose slave a host opens as its serial
// device. The slave is the owner's alone before it is unlocked; one slave fd is kept open so the
// line never drops while no host has it; hosts coming and going are seen through the slave's
// open and close events, and each new host starts clean.
#pragma once
#include <memory>
#include <string>

#include "links/link.h"
#include "links/link_file.h"

class TPtyLink : public TLink {
 public:
  // Makes the pseudo-terminal, and the symbolic link linkPath to its slave unless linkPath is
  // empty (see TLinkFile for what it replaces). Null with a reason in error on failure.
  static std::unique_ptr<TPtyLink> Create(const std::string& linkPath, std::string* error);
  ~TPtyLink() override;

  const std::string& SlavePath() const { return slavePath_; }
  std::string Name() const override { return slavePath_; }
  // Some host has the slave open now (the link's own fd not counted).
  bool HasHost() const override { return hostOpens_ > 0; }

  std::vector<int> WatchedFds() const override;
  void Service(int fd) override;
  bool Open() override;
  void DropUnreadReplies() override;

 protected:
  int ReplyFd() const override { return master_; }

 private:
  TPtyLink() = default;
  void ReadEvents();
  void HostLeft();
  void DiscardInput();

  int master_ = -1;
  int slaveKeep_ = -1;
  int events_ = -1;  // inotify on the slave: a host's open and close
  int hostOpens_ = 0;
  std::string slavePath_;
  std::unique_ptr<TLinkFile> linkFile_;
};
