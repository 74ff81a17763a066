// The telegram encryption checked against the openssl command-line tool as an independent
// implementation of SHA-256, AES-256-CFB and Base64.
#include "link/TelegramCrypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hw {
namespace {

namespace fs = std::filesystem;

const std::string kPass = "0a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p6q7r8s9t0u1v2w3x";

std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed: " + command);
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

class OpensslTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("telegram-crypto-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  void Write(const char* name, const std::string& data) const {
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  std::string Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The key as the tool computes it: SHA-256 of the pass phrase, in hex.
  std::string KeyHex(const std::string& pass) {
    Write("pass", pass);
    const std::string out = Trimmed(Shell("openssl dgst -sha256 -r " + Path("pass")));
    return out.substr(0, 64);
  }

  // A frame body made by the tool alone: IV + AES-256-CFB(plain) in Base64. `plain` carries
  // its padding already.
  std::string ToolEncrypt(const std::string& plain, const std::string& pass,
                          const std::string& iv_hex) {
    Write("plain", plain);
    Shell("openssl enc -e -aes-256-cfb -K " + KeyHex(pass) + " -iv " + iv_hex + " -in " +
          Path("plain") + " -out " + Path("cipher"));
    Write("block", FromHex(iv_hex) + Read("cipher"));
    return Trimmed(Shell("openssl base64 -A -in " + Path("block")));
  }

  // Decrypts a frame body with the tool; the result still carries its padding.
  std::string ToolDecrypt(const std::string& base64, const std::string& pass) {
    Write("b64", base64);
    Shell("openssl base64 -d -A -in " + Path("b64") + " -out " + Path("block"));
    const std::string block = Read("block");
    Write("cipher", block.substr(16));
    const std::string iv_hex = ToHex(block.substr(0, 16));
    Shell("openssl enc -d -aes-256-cfb -K " + KeyHex(pass) + " -iv " + iv_hex + " -in " +
          Path("cipher") + " -out " + Path("plain"));
    return Read("plain");
  }

  fs::path dir_;
};

std::string Padded(const std::string& text) {
  const std::size_t pad = 16 - text.size() % 16;
  return text + std::string(pad, static_cast<char>(pad));
}

const std::string kTexts[] = {"EINSATZ|NEW|4711", "KONFIG|PROGRAMM|FAXSERVER", "",
                              "Übung Straße 15 – Brand", std::string(47, 'x')};

TEST_F(OpensslTool, DecryptsWhatEncryptTelegramMakes) {
  for (const std::string& text : kTexts) {
    EXPECT_EQ(ToolDecrypt(EncryptTelegram(text, kPass), kPass), Padded(text)) << text;
  }
}

TEST_F(OpensslTool, MakesWhatDecryptTelegramReads) {
  const std::string iv = "00112233445566778899aabbccddeeff";
  for (const std::string& text : kTexts) {
    EXPECT_EQ(DecryptTelegram(ToolEncrypt(Padded(text), kPass, iv), kPass), text) << text;
  }
}

TEST_F(OpensslTool, RejectsBadPaddingAndWrongKey) {
  const std::string iv = "0f0e0d0c0b0a09080706050403020100";
  const std::string body = "EINSATZ|NEW|4711";
  const std::string bad_paddings[] = {
      body + std::string(15, '\x0f') + '\0',         // pad byte 0
      body + std::string(16, '\x11'),                // pad byte 17
      body + std::string(13, 'y') + "\x03\x02\x03",  // pad bytes differ
  };
  for (const std::string& plain : bad_paddings) {
    EXPECT_THROW(DecryptTelegram(ToolEncrypt(plain, kPass, iv), kPass), std::runtime_error);
  }
  // Fixed IV and text, so the outcome does not depend on chance.
  const std::string frame = ToolEncrypt(Padded(body), kPass, iv);
  EXPECT_THROW(DecryptTelegram(frame, "another-pass-phrase"), std::runtime_error);
  EXPECT_EQ(DecryptTelegram(frame, kPass), body);
}

TEST(TelegramCrypto, SixteenBytesMakeASixtySixByteFrame) {
  const std::string text = "EINSATZ|NEW|4711";
  ASSERT_EQ(text.size(), 16u);
  const std::string base64 = EncryptTelegram(text, kPass);
  EXPECT_EQ(base64.size(), 64u);
  EXPECT_EQ(("\x02" + base64 + "\x03").size(), 66u);
}

TEST(TelegramCrypto, NewInitialisationVectorEveryTime) {
  const std::string a = EncryptTelegram("UPDATE|ANZEIGE", kPass);
  const std::string b = EncryptTelegram("UPDATE|ANZEIGE", kPass);
  EXPECT_NE(a, b);
  EXPECT_EQ(DecryptTelegram(a, kPass), "UPDATE|ANZEIGE");
  EXPECT_EQ(DecryptTelegram(b, kPass), "UPDATE|ANZEIGE");
}

TEST(TelegramCrypto, RejectsMalformedBlocks) {
  const std::string good = EncryptTelegram("ALARM|AUSLOESEN", kPass);
  ASSERT_EQ(good.size(), 44u);  // 32 bytes
  const std::string cases[] = {
      good.substr(0, 20) + "*" + good.substr(21),       // outside the alphabet
      good.substr(0, 20) + "\n" + good.substr(20, 23),  // line break
      good.substr(0, 43),                               // length not a multiple of 4
      good.substr(0, 40) + "AB==",                      // stray bits after the last byte
      good.substr(0, 40) + "QUJ=",                      // stray bits after the last byte
      good.substr(0, 42) + "=A",                        // "=" inside
      " " + good.substr(0, 43),                         // leading blank
      "",                                               // empty block
      std::string(20, 'A') + "====",                    // padding only
      std::string(20, 'A'),                             // 15 bytes: too short
      std::string(40, 'A'),                             // 30 bytes: too short
      std::string(56, 'A'),                             // 42 bytes: not a multiple of 16
      std::string(64, 'A'),                             // 48 bytes of zeros: bad padding
  };
  for (const std::string& text : cases) {
    EXPECT_THROW(DecryptTelegram(text, kPass), std::runtime_error) << '"' << text << '"';
  }

  // The last group encodes 16 bits in 18; a changed stray bit leaves the bytes as they were
  // and only a strict decoder notices.
  std::string stray = good;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  stray[42] = alphabet[alphabet.find(stray[42]) ^ 1];
  EXPECT_THROW(DecryptTelegram(stray, kPass), std::runtime_error);
  EXPECT_EQ(DecryptTelegram(good, kPass), "ALARM|AUSLOESEN");
}

}  // namespace
}  // namespace hw
