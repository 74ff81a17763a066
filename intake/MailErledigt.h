// The mails that were handled but whose deletion the server has not taken on yet, by their unique
// id, kept in a small file of the program folder, so that the next run (also after a restart)
// deletes them without handling them a second time. POP3 deletes only when the session ends with
// a confirmed QUIT, so its mails stay here until then (by UIDL). An IMAP mail needs its entry only
// until its deleted mark is set, which the server keeps (by UIDVALIDITY and UID).
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace hw {

class TMailErledigt {
 public:
  // Reads `file` (one "mailbox TAB uid" per line; a missing file holds nothing) and keeps the
  // ids of `mailbox` (host, port and user, so that ids of another mailbox never count). Throws
  // std::runtime_error naming the file when it cannot be read.
  TMailErledigt(std::filesystem::path file, std::string mailbox);

  bool Contains(const std::string& uid) const { return uids_.count(uid) > 0; }
  // Records a handled mail; the file holds it when this returns. Throws std::runtime_error naming
  // the file when it cannot be written.
  void Add(const std::string& uid);
  // Forgets the ids that are not on the server any more (their deletion took effect after all)
  // and those whose deletion the server confirmed; writes the file when that changed anything.
  // Throws std::runtime_error naming the file when it cannot be written.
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
