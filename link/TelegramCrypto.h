// The encryption of the telegrams exchanged with the central server: AES-256 in CFB mode with
// 128-bit feedback over the UTF-8 text plus PKCS#7 padding, a random 16-byte initialisation
// vector in front, the whole block in standard Base64 without line breaks. The key is the
// SHA-256 digest of the link pass phrase; the same key serves both directions.
#pragma once

#include <string>
#include <string_view>

namespace hw {

// Encrypts `text` (UTF-8) with a new random initialisation vector, so encrypting the same text
// twice gives different results. Throws std::runtime_error when no random bytes are available or
// the cipher fails.
std::string EncryptTelegram(std::string_view text, std::string_view passphrase);

// Decrypts what EncryptTelegram produced. Throws std::runtime_error with a German message when
// `base64` is not canonical standard Base64 (characters outside the alphabet, missing or
// misplaced "=", line breaks, stray bits), when the decoded block is shorter than 32 bytes or
// not a multiple of 16, or when the padding is invalid (which a wrong pass phrase usually gives).
std::string DecryptTelegram(std::string_view base64, std::string_view passphrase);

}  // namespace hw
