// Reading and writing raw file contents in tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace hw::test {

// Reads the whole file byte for byte, with no newline translation; when the file cannot be opened,
// the stream yields nothing and the result is empty.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the file or truncates it, then writes `bytes` unchanged; the temporary stream closes the
// file at the end of the statement.
inline void PutFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace hw::test
