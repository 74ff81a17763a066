// Changes of the entries of one folder, reported by inotify on the service's event loop: when a
// file is written, when it is closed after writing or moved in, and when it goes. Folders on file
// systems without inotify (network shares) report nothing; their users must look for themselves.
#pragma once

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace hw {

class TDirectoryWatch {
 public:
  enum class TChange {
    Writing,   // created or written to, and not closed after writing since
    Complete,  // closed after writing, moved in, or a new subfolder
    Gone,      // removed or moved out
  };
  // `onChange` runs once per event with the entry's name. `onReset` runs when events were lost
  // (the kernel's queue overflowed) or the watch ended because the folder itself was removed,
  // moved or unmounted: what was reported before no longer holds. Both run on the loop, inside
  // the watch's read handler; they must not destroy the watch.
  TDirectoryWatch(asio::io_context& io,
                  std::function<void(const std::string& name, TChange change)> onChange,
                  std::function<void()> onReset);
  ~TDirectoryWatch();
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  // Watches `dir` instead of the folder watched so far; does nothing when `dir` is watched
  // already. Returns the empty text when `dir` is watched, otherwise the reason it cannot be
  // (missing folder, no inotify, the watch limit reached); nothing is watched then.
  std::string Watch(const std::filesystem::path& dir);
  // Ends the watch: no handler runs after it until Watch is called again.
  void Stop();
  bool Watching() const { return wd_ >= 0; }

 private:
  struct TShared;
  void Read();
  void Dispatch(std::size_t bytes);

  asio::posix::stream_descriptor fd_;
  std::function<void(const std::string&, TChange)> onChange_;
  std::function<void()> onReset_;
  std::filesystem::path dir_;
  int wd_ = -1;
  // The read buffer and a flag the destructor clears, shared with the pending read's handler.
  std::shared_ptr<TShared> shared_;
  bool reading_ = false;
};

}  // namespace hw
