// A small disk for tests of a full or read-only file system: a tmpfs of a few hundred kilobytes
// mounted over a folder, in a mount namespace of the test process's own, so that nothing outside
// the process sees it; child processes started afterwards (the service) inherit it.
//
// The process enters that namespace at the first use, for good: plainly when it may (root with
// CAP_SYS_ADMIN), otherwise as root of a user namespace of its own where the system allows that.
// Where neither works, the constructor throws with the reasons, so that a test fails instead of
// passing without having tested anything.
#pragma once

#include <cstddef>
#include <filesystem>

namespace hw::test {

class TSmallDisk {
 public:
  // Mounts a tmpfs of `bytes` over `folder`, which must exist; what the folder held is copied onto
  // the new disk first. Throws std::runtime_error with the reason when it cannot.
  TSmallDisk(std::filesystem::path folder, std::size_t bytes);
  // Unmounts the disk (and the read-only cover); what was written to it is gone.
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  // Fills the disk with a file of its own until no byte is left.
  void Fill();
  // Removes that file again.
  void Free();
  // Covers the folder with a read-only view of the same disk, or takes the cover away. A file
  // that was open for writing before keeps writing to the disk; whatever is opened or created
  // through the folder while covered fails with EROFS.
  void SetReadOnly(bool readOnly);

 private:
  std::filesystem::path folder_;
  std::filesystem::path filler_;
  bool readOnly_ = false;
};

}  // namespace hw::test
