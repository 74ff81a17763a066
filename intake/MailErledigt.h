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

#include "platform/Log.h"

namespace hw {

class TMailErledigt {
 public:
  // Reads `file` (one "mailbox TAB uid" per line; a missing file holds nothing) and keeps the
  // ids of `mailbox` (host, port and user, so that ids of another mailbox never count). `log`
  // must outlive the object.
  //
  // The file never stops a run: one that cannot be read counts as empty, and a change that cannot
  // be written stays in memory for this run; both are logged at level 3. A mail whose record
  // could not be written is deleted all the same (left on the server, it would be handled again
  // at every run); it comes back only when the session fails before its deletion takes effect.
  TMailErledigt(TLog& log, std::filesystem::path file, std::string mailbox);

  bool Contains(const std::string& uid) const { return uids_.count(uid) > 0; }
  // Records a handled mail; the file holds it when this returns, unless the write failed.
  void Add(const std::string& uid);
  // Forgets the ids that are not on the server any more (their deletion took effect after all)
  // and those whose deletion the server confirmed; writes the file when that changed anything.
  void KeepOnly(const std::set<std::string>& onServer);
  void Forget(const std::vector<std::string>& deleted);

 private:
  void Write();

  TLog& log_;
  std::filesystem::path file_;
  std::string mailbox_;
  std::vector<std::string> otherLines_;  // entries of other mailboxes, kept as they are
  std::set<std::string> uids_;
};

}  // namespace hw
