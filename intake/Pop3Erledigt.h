// The POP3 mails that were handled but whose deletion the server has not confirmed yet, by their
// unique id (UIDL), kept in a small file of the program folder. POP3 deletes only when the
// session ends with a confirmed QUIT; when that fails (a dropped connection, a crash, a restart),
// the next run finds the mails again and must delete them without handling them a second time.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace hw {

class TPop3Erledigt {
 public:
  // Reads `file` (one "mailbox TAB uid" per line; a missing file holds nothing) and keeps the
  // ids of `mailbox` (host, port and user, so that ids of another mailbox never count). Throws
  // std::runtime_error naming the file when it cannot be read.
  TPop3Erledigt(std::filesystem::path file, std::string mailbox);

  bool Contains(const std::string& uid) const { return uids_.count(uid) > 0; }
  // Records a handled mail; the file holds it when this returns. Throws std::runtime_error naming
  // the file when it cannot be written.
  void Add(const std::string& uid);
  // Forgets the ids that are not on the server any more (their deletion took effect after all)
  // and those whose deletion the server confirmed; writes the file when that changed anything.
  void KeepOnly(const std::set<std::string>& onServer);
  void Forget(const std::vector<std::string>& deleted);

 private:
  void Write();

  std::filesystem::path file_;
  std::string mailbox_;
  std::vector<std::string> otherLines_;  // entries of other mailboxes, kept as they are
  std::set<std::string> uids_;
};

}  // namespace hw
