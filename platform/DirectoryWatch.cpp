// inotify on an asio stream descriptor. One watch descriptor at a time; events of an older one
// (for example the IN_IGNORED that removing it produces) are dropped.
#include "platform/DirectoryWatch.h"

#include <sys/inotify.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace hw {
namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

}  // namespace

struct TDirectoryWatch::TShared {
  bool alive = true;
  // Room for many events; a single one needs at most sizeof(inotify_event) + NAME_MAX + 1.
  alignas(inotify_event) std::array<char, 65536> buffer;
};

TDirectoryWatch::TDirectoryWatch(asio::io_context& io,
                                 std::function<void(const std::string&, TChange)> onChange,
                                 std::function<void()> onReset)
    : fd_(io),
      onChange_(std::move(onChange)),
      onReset_(std::move(onReset)),
      shared_(std::make_shared<TShared>()) {}

TDirectoryWatch::~TDirectoryWatch() {
  shared_->alive = false;
}

std::string TDirectoryWatch::Watch(const std::filesystem::path& dir) {
  if (wd_ >= 0 && dir == dir_) return {};
  if (!fd_.is_open()) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return std::string("inotify: ") + std::strerror(errno);
    fd_.assign(fd);
  }
  if (wd_ >= 0) ::inotify_rm_watch(fd_.native_handle(), wd_);  // its events are dropped
  wd_ = ::inotify_add_watch(fd_.native_handle(), dir.c_str(), kMask);
  if (wd_ < 0) return std::string("inotify: ") + std::strerror(errno);
  dir_ = dir;
  if (!reading_) Read();
  return {};
}

void TDirectoryWatch::Stop() {
  wd_ = -1;
  std::error_code ignored;
  fd_.close(ignored);  // removes the watch; the pending read ends as aborted
  reading_ = false;
  // A read that completed already but whose handler has not run must not report either.
  shared_->alive = false;
  shared_ = std::make_shared<TShared>();
}

void TDirectoryWatch::Read() {
  reading_ = true;
  fd_.async_read_some(asio::buffer(shared_->buffer),
                      [this, shared = shared_](const std::error_code& ec, std::size_t n) {
                        if (!shared->alive) return;
                        reading_ = false;
                        if (ec) {
                          // The descriptor failed: nothing is watched any more, and the next
                          // Watch starts with a new one.
                          wd_ = -1;
                          std::error_code ignored;
                          fd_.close(ignored);
                          if (onReset_) onReset_();
                          return;
                        }
                        Dispatch(n);
                        if (shared->alive && !reading_) Read();
                      });
}

void TDirectoryWatch::Dispatch(std::size_t bytes) {
  const std::shared_ptr<TShared> shared = shared_;
  for (std::size_t pos = 0; pos + sizeof(inotify_event) <= bytes && shared->alive;) {
    inotify_event event;
    std::memcpy(&event, shared->buffer.data() + pos, sizeof event);
    const char* name = shared->buffer.data() + pos + sizeof event;
    pos += sizeof event + event.len;
    if (event.mask & IN_Q_OVERFLOW) {
      if (onReset_) onReset_();
      continue;
    }
    if (event.wd != wd_) continue;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      if (event.mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_.native_handle(), wd_);
      wd_ = -1;  // the folder at the path is no longer the one watched
      if (onReset_) onReset_();
      continue;
    }
    if (event.len == 0 || !onChange_) continue;
    const std::string entry(name, ::strnlen(name, event.len));
    if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO) ||
        (event.mask & IN_CREATE && event.mask & IN_ISDIR)) {
      onChange_(entry, TChange::Complete);
    } else if (event.mask & (IN_CREATE | IN_MODIFY)) {
      onChange_(entry, TChange::Writing);
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      onChange_(entry, TChange::Gone);
    }
  }
}

}  // namespace hw
