// Text files that the service reads for every alarm (the rule files): a file is read and decoded
// again only when it changed since; otherwise its lines come from memory. A change takes effect
// with the next read, as if the file were read every time.
//
// File time stamps are coarse (a few milliseconds), so two writes of the same size within one
// tick look alike. A file's lines are therefore kept only when it had not been written for a
// second when it was read: any later write then gives a time stamp that differs.
// Not thread-safe; one event loop uses it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/FileStamp.h"

namespace hw {

class TTextFileCache {
 public:
  TTextFileCache() = default;
  TTextFileCache(const TTextFileCache&) = delete;
  TTextFileCache& operator=(const TTextFileCache&) = delete;

  // The lines of `path` as ReadTextLines gives them; valid until the next call. Throws as
  // ReadTextLines does (the file is then forgotten).
  const std::vector<std::string>& Lines(const std::filesystem::path& path);

 private:
  struct TEntry {
    std::optional<TFileStamp> stamp;  // none: read afresh next time
    std::vector<std::string> lines;
  };
  std::map<std::filesystem::path, TEntry> entries_;
};

}  // namespace hw
