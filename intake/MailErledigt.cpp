/*
 * Holds in memory the handled ids of one mailbox, read once at construction, and the file's lines
 * of all other mailboxes. Add, KeepOnly and Forget change only the id set, and only a change
 * rewrites the whole file atomically: the other lines first, as read, then this mailbox's ids in
 * sorted set order.
 */
#include "intake/MailErledigt.h"

#include <exception>
#include <system_error>

#include "platform/RegularFile.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

constexpr std::size_t kMaxFileBytes = 16 << 20;

}  // namespace

TMailErledigt::TMailErledigt(TLog& log, std::filesystem::path file, std::string mailbox)
    : log_(log), file_(std::move(file)), mailbox_(std::move(mailbox)) {
  std::error_code ec;
  // A missing file holds nothing and is not logged.
  if (std::filesystem::symlink_status(file_, ec).type() == std::filesystem::file_type::not_found)
    return;
  std::string bytes;
  try {
    bytes = ReadRegularFile(file_, kMaxFileBytes);
  } catch (const std::exception& e) {
    log_.Add(3, "Erledigte Mails nicht gelesen: %s", {e.what()});
    return;
  }
  for (const std::string& line : SplitLines(bytes)) {
    const std::size_t tab = line.rfind('\t');
    // The mailbox is everything before the last tab and must equal `mailbox_` exactly: for mailbox
    // "h:110:u", "h:110:u\t42" yields id "42", while "h:110:uX\t42" is kept as another mailbox's
    // line.
    if (tab != std::string::npos && line.compare(0, tab, mailbox_) == 0 && tab == mailbox_.size()) {
      uids_.insert(line.substr(tab + 1));
    } else if (!line.empty()) {
      otherLines_.push_back(line);
    }
  }
}

void TMailErledigt::Add(const std::string& uid) {
  // An id already held writes nothing.
  if (uids_.insert(uid).second) Write();
}

void TMailErledigt::KeepOnly(const std::set<std::string>& onServer) {
  const std::size_t before = uids_.size();
  std::erase_if(uids_, [&](const std::string& uid) { return onServer.count(uid) == 0; });
  if (uids_.size() != before) Write();
}

void TMailErledigt::Forget(const std::vector<std::string>& deleted) {
  const std::size_t before = uids_.size();
  for (const std::string& uid : deleted) uids_.erase(uid);
  if (uids_.size() != before) Write();
}

void TMailErledigt::Write() {
  std::string bytes;
  for (const std::string& line : otherLines_) bytes += line + "\n";
  for (const std::string& uid : uids_) bytes += mailbox_ + "\t" + uid + "\n";
  try {
    WriteFileAtomically(file_, bytes);
  } catch (const std::exception& e) {
    log_.Add(3, "Erledigte Mails nicht aktualisiert: %s", {e.what()});
  }
}

}  // namespace hw
