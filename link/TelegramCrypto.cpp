// Telegram encryption over OpenSSL's EVP interface.
#include "link/TelegramCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace hw {
namespace {

constexpr std::size_t kBlock = 16;

using Key = std::array<unsigned char, 32>;
using Iv = std::array<unsigned char, kBlock>;

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* Bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

// The AES-256 key is the SHA-256 digest of the passphrase, so a passphrase of any length gives
// exactly 32 key bytes.
Key KeyOf(std::string_view passphrase) {
  Key key{};
  unsigned int length = 0;
  if (EVP_Digest(passphrase.data(), passphrase.size(), key.data(), &length, EVP_sha256(),
                 nullptr) != 1 ||
      length != key.size()) {
    throw std::runtime_error("SHA-256 des Schlüssels fehlgeschlagen");
  }
  return key;
}

// AES-256-CFB128 over `data`; the output has the same length as the input.
std::string Cfb(std::string_view data, const Key& key, const unsigned char* iv, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  std::string out(data.size(), '\0');
  int written = 0;
  int tail = 0;
  // CFB128 works as a stream mode without padding of its own, so the update and final steps
  // together must write exactly as many bytes as came in.
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cfb128(), nullptr, key.data(), iv,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), Bytes(out), &written, Bytes(data),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), Bytes(out) + written, &tail) != 1 ||
      static_cast<std::size_t>(written + tail) != data.size()) {
    throw std::runtime_error("AES-Verschlüsselung fehlgeschlagen");
  }
  return out;
}

std::string EncodeBase64(std::string_view data) {
  // Four characters for every three bytes, rounded up: 17 bytes give 4 * (19 / 3) = 24 characters.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int length = EVP_EncodeBlock(Bytes(out), Bytes(data), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Strict decoding: only the canonical encoding of some byte string is accepted, which rules out
// characters outside the alphabet, whitespace, wrong or misplaced padding and stray low bits.
std::string DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) throw std::runtime_error("Ungültige Base64-Daten im Telegramm");
  // Each group of four characters decodes to three bytes at most, padding included.
  std::string out(3 * (text.size() / 4), '\0');
  const int length = EVP_DecodeBlock(Bytes(out), Bytes(text), static_cast<int>(text.size()));
  if (length < 0) throw std::runtime_error("Ungültige Base64-Daten im Telegramm");
  // EVP_DecodeBlock counts the zero bytes that stand for "=" padding.
  std::size_t padding = 0;
  // For example, "QQ==" is reported as 3 bytes with two padding characters, which leaves 1 byte.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  if (static_cast<std::size_t>(length) < padding) {
    throw std::runtime_error("Ungültige Base64-Daten im Telegramm");
  }
  out.resize(static_cast<std::size_t>(length) - padding);
  // Decoding and then encoding again must give back the same text; this round trip is what
  // enforces the canonical form.
  if (EncodeBase64(out) != text) throw std::runtime_error("Ungültige Base64-Daten im Telegramm");
  return out;
}

}  // namespace

std::string EncryptTelegram(std::string_view text, std::string_view passphrase) {
  // Padding is always 1 to 16 bytes, each holding the pad count: 20 bytes get 12, and a text of
  // exactly 16 bytes gets a whole block of 16s.
  const std::size_t pad = kBlock - text.size() % kBlock;
  std::string plain(text);
  plain.append(pad, static_cast<char>(pad));

  Iv iv{};
  if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
    throw std::runtime_error("Keine Zufallszahlen für den Initialisierungsvektor");
  }
  // The telegram is the random IV followed by the ciphertext, Base64-encoded together.
  std::string block(reinterpret_cast<const char*>(iv.data()), iv.size());
  block += Cfb(plain, KeyOf(passphrase), iv.data(), true);
  return EncodeBase64(block);
}

std::string DecryptTelegram(std::string_view base64, std::string_view passphrase) {
  const std::string block = DecodeBase64(base64);
  // The IV plus at least one padded block, since encryption always adds padding.
  if (block.size() < 2 * kBlock) {
    throw std::runtime_error("Telegramm zu kurz (" + std::to_string(block.size()) + " Bytes)");
  }
  if (block.size() % kBlock != 0) {
    throw std::runtime_error("Telegrammlänge kein Vielfaches von 16 (" +
                             std::to_string(block.size()) + " Bytes)");
  }
  // The first 16 bytes are the IV, and the rest is the ciphertext.
  std::string plain =
      Cfb(std::string_view(block).substr(kBlock), KeyOf(passphrase), Bytes(block), false);
  // plain has at least 16 bytes here, so back() is defined.
  const auto pad = static_cast<unsigned char>(plain.back());
  bool valid = pad >= 1 && pad <= kBlock;
  // Every one of the last pad bytes must hold the value pad.
  for (std::size_t i = 0; valid && i < pad; ++i) {
    valid = static_cast<unsigned char>(plain[plain.size() - 1 - i]) == pad;
  }
  if (!valid) throw std::runtime_error("Ungültiges Padding im Telegramm (falscher Schlüssel?)");
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace hw
