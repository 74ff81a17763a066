// Reading files that others can place in the service's folders (the watched directory, mail
// attachments, the key file): the file is opened without following a symlink and without
// waiting for a FIFO's writer, judged by fstat on the very descriptor that is then read, and
// read only up to a cap, so that what was checked is what is read and nothing can hang the
// service or fill its memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace hw {

// open(2) for reading with O_NOFOLLOW (a symlink as the last component fails with ELOOP),
// O_NONBLOCK (neither the open nor a read of a FIFO waits for a writer) and O_CLOEXEC. Returns the
// descriptor, or -1 with errno set as open(2) sets it.
int OpenNoFollow(const std::filesystem::path& path);

// Reads from `fd` to end of file and appends to `bytes`, repeating reads that a signal
// interrupted, but stops once `bytes` holds more than `maxBytes` bytes, so a file that grows while
// it is read cannot exhaust memory; bytes.size() > maxBytes then tells the caller the file is too
// large. Returns 0, or the errno of the read that failed.
int ReadUpTo(int fd, std::size_t maxBytes, std::string& bytes);

// The whole content of the regular file `path`, at most `maxBytes` bytes. Throws
// std::runtime_error naming the file and the reason when the file is missing or unreadable, is a
// symlink, a FIFO, a folder or anything else but a regular file, or holds more than `maxBytes`
// bytes (the message names the cap).
std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace hw
