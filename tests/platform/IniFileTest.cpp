/*
 * Tests TIniFile, which reads and writes sectioned key=value settings files, together with the
 * free helpers IniLines, IniTextValue and TryParseInt. Reads follow the private-profile reader.
 * Section and key names ignore case and surrounding blanks, only the first matching key in the
 * first matching section counts, and one pair of matching quotes is stripped. Values are cut to
 * 2047 characters, and a missing file gives the defaults. Writes change or add a single line, keep
 * comments, order and the file's encoding, and refuse names or values that would change the file's
 * structure.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

using test::FileBytes;
using test::PutFileBytes;

class IniFileTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so file_ can use dir_ and ini_ can use file_.
  // The file itself does not exist until a test puts bytes there.
  test::TempDir dir_;
  std::filesystem::path file_ = dir_ / "halvoranwache.ini";
  TIniFile ini_{file_};
};

TEST_F(IniFileTest, ReadsValuesTheWayThePrivateProfileReaderDoes) {
  // Lines end in CRLF, LF or a lone CR. The literal is split after \xDF and \xE4 because the e and
  // c that follow would otherwise be read as more hex digits of the escape. Those single
  // Windows-1252 bytes come back from reads as UTF-8 ß and ä.
  PutFileBytes(file_,
               "; Einstellungen\r\n"
               "[POP3]\r\n"
               "Aktiv = 0x1\r\n"
               "Checktime=abc\r\n"
               "  Port =  110  \r\n"
               "SSL=true\r\n"
               "Host = \"  mail.example \"\r\n"
               "Absender='leitstelle@example.org'\r\n"
               "Username=\"a'\r\n"
               "Leer=\r\n"
               "Aktiv=0\r\n"  // a second occurrence is never read
               ";Passwort=geheim\r\n"
               "[ imap ]\n"
               "CHECKTIME=0\n"
               "Stra\xDF"
               "e=B\xE4"
               "ckerweg\r"
               "[POP3]\r\n"
               "Passwort=zweiter Abschnitt gleichen Namens\r\n");
  struct Case {
    const char *section, *key, *want;
  };
  // Section and key lookups ignore case and the blanks inside brackets and around =. A value in
  // matching double or single quotes loses them, while a mismatched pair is kept. A key that is
  // present but empty gives an empty string, not the default. Passwort appears only after ; and in
  // the second [POP3] section, which is not searched, so the default comes back.
  const std::vector<Case> strings = {
      {"pop3", "HOST", "  mail.example "},
      {"POP3", "Absender", "leitstelle@example.org"},
      {"POP3", "Username", "\"a'"},
      {"POP3", "Port", "110"},
      {"POP3", "Leer", ""},
      {"POP3", "Passwort", "fallback"},
      {"IMAP", "Straße", "Bäckerweg"},
      {"IMAP", "Port", "fallback"},
      {"Database", "User", "fallback"},
  };
  for (const auto& c : strings)
    EXPECT_EQ(ini_.ReadString(c.section, c.key, "fallback"), c.want) << c.section << "/" << c.key;

  EXPECT_EQ(ini_.ReadInteger("POP3", "Checktime", 15), 15);  // letters give the default
  EXPECT_EQ(ini_.ReadInteger("IMAP", "Checktime", 15), 0);   // 0 is a value, not "missing"
  EXPECT_EQ(ini_.ReadInteger("POP3", "Port", 0), 110);
  EXPECT_TRUE(ini_.ReadBool("POP3", "Aktiv", false));  // 0x1 is true
  EXPECT_FALSE(ini_.ReadBool("POP3", "SSL", false));   // the word true gives the default
  // ReadBool goes through integer reading: a nonzero number is true and zero is false. Text that
  // is no number gives whichever default is passed, as the two SSL calls show.
  EXPECT_TRUE(ini_.ReadBool("POP3", "SSL", true));
  // A stored 0 overrides a true default.
  EXPECT_FALSE(ini_.ReadBool("IMAP", "Checktime", true));
}

// No test step created the file that ini_ names, so every read gives its default.
TEST_F(IniFileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(ini_.ReadString("Database", "Database", "QANdb"), "QANdb");
  EXPECT_EQ(ini_.ReadInteger("QAN-Server", "Port", 2200), 2200);
  EXPECT_TRUE(ini_.ReadBool("IMAP", "SSL", true));
}

TEST_F(IniFileTest, ValuesAreCutTo2047Characters) {
  // The cap counts characters, not bytes: 3000 ä bytes come back as 2047 ä, which take two bytes
  // each in UTF-8. A value of exactly 2047 is kept whole, even on a last line with no line ending.
  PutFileBytes(file_, "[A]\r\nascii=" + std::string(3000, 'x') + "\r\numlaut=" +
                          std::string(3000, '\xE4') + "\r\nexact=" + std::string(2047, 'y'));
  EXPECT_EQ(ini_.ReadString("A", "ascii"), std::string(2047, 'x'));
  std::string umlauts;
  for (int i = 0; i < 2047; ++i) umlauts += "ä";
  EXPECT_EQ(ini_.ReadString("A", "umlaut"), umlauts);
  EXPECT_EQ(ini_.ReadString("A", "exact"), std::string(2047, 'y'));
}

TEST_F(IniFileTest, WriteChangesOneLineAndKeepsEverythingElse) {
  PutFileBytes(file_,
               "; Kommentar oben\r\n"
               "[Debug]\r\n"
               "Unbekannt=bleibt\r\n"
               "lebenszeichen=alt\r\n"
               "; Kommentar im Abschnitt\r\n"
               "\r\n"
               "[POP3]\n"
               "Aktiv=1\n");
  // Key lookup on write ignores case, so lebenszeichen=alt is replaced in place and takes the
  // spelling passed here.
  ini_.WriteString("Debug", "Lebenszeichen", "16.12.2024 08:37:05");
  // The section name DEBUG matches [Debug]. The new key goes after the section's last non-blank
  // line, which here is the comment, so it comes before the blank line that separates the
  // sections.
  ini_.WriteString("DEBUG", "Laststartcheckmail", "16.12.2024 08:37:06");
  // [POP3] used LF endings, but the whole file comes back with CRLF on every line.
  ini_.WriteInteger("POP3", "Checktime", 30);
  // A missing section is added at the end after a blank line, and true is written as 1.
  ini_.WriteBool("Neu", "Aktiv", true);
  EXPECT_EQ(FileBytes(file_),
            "; Kommentar oben\r\n"
            "[Debug]\r\n"
            "Unbekannt=bleibt\r\n"
            "Lebenszeichen=16.12.2024 08:37:05\r\n"
            "; Kommentar im Abschnitt\r\n"
            "Laststartcheckmail=16.12.2024 08:37:06\r\n"
            "\r\n"
            "[POP3]\r\n"
            "Aktiv=1\r\n"
            "Checktime=30\r\n"
            "\r\n"
            "[Neu]\r\n"
            "Aktiv=1\r\n");
  // A read right after the writes sees the new value.
  EXPECT_EQ(ini_.ReadInteger("pop3", "checktime", 15), 30);
}

TEST_F(IniFileTest, WriteCreatesTheFileAsWindows1252) {
  ini_.WriteString("Checkdir", "Dir", "/srv/Einsätze");
  // A file created by a write is Windows-1252 with CRLF, so ä is stored as the single byte \xE4
  // and read back as UTF-8.
  EXPECT_EQ(FileBytes(file_), "[Checkdir]\r\nDir=/srv/Eins\xE4tze\r\n");
  EXPECT_EQ(ini_.ReadString("Checkdir", "Dir"), "/srv/Einsätze");
}

TEST_F(IniFileTest, WriteKeepsTheEncodingOfTheFile) {
  // A UTF-8 byte-order mark makes the file UTF-8, so characters outside Windows-1252 are written
  // as UTF-8 bytes and the mark stays.
  PutFileBytes(file_,
               "\xEF\xBB\xBF[Ort]\r\nName=Stra\xC3\x9F"
               "e\r\n");
  ini_.WriteString("Ort", "Plan", "Łódź");
  EXPECT_EQ(FileBytes(file_),
            "\xEF\xBB\xBF[Ort]\r\nName=Stra\xC3\x9F"
            "e\r\nPlan=\xC5\x81\xC3\xB3"
            "d\xC5\xBA\r\n");
  // A UTF-16LE mark makes writes UTF-16LE, two bytes per character, so ß becomes \xDF\0. The
  // explicit lengths keep the NUL bytes inside the strings.
  PutFileBytes(file_, std::string("\xFF\xFE[\0A\0]\0\r\0\n\0", 12));
  ini_.WriteString("A", "k", "ß");
  EXPECT_EQ(FileBytes(file_), std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xDF\0\r\0\n\0", 22));
}

TEST_F(IniFileTest, WrittenValuesReadBackUnchanged) {
  // These are the values that the reader's trimming, quote stripping or splitting at = and ; would
  // otherwise alter. Each must come back unchanged. The loop rewrites the same key each time.
  const std::vector<std::string> values = {
      "",    "  blanks around  ",   "\"quoted\"", "'single'", "'", "a=b;c", "\ttab",
      "x\"", std::string(2047, 'z')};
  for (const auto& v : values) {
    ini_.WriteString("S", "k", v);
    EXPECT_EQ(ini_.ReadString("S", "k", "default"), v) << v;
  }
  // The full int range must come back unchanged. INT_MIN is spelled -2147483647 - 1 because the
  // literal 2147483648 does not fit an int.
  for (const int n : {0, -1, 2147483647, -2147483647 - 1}) {
    ini_.WriteInteger("S", "n", n);
    EXPECT_EQ(ini_.ReadInteger("S", "n", 42), n);
  }
  ini_.WriteBool("S", "b", false);
  EXPECT_FALSE(ini_.ReadBool("S", "b", true));
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldChangeTheFileStructure) {
  PutFileBytes(file_, "[S]\r\nk=v\r\n");
  // A line break in a value would add a section and a key. = or a leading ; in a key, an empty
  // key, or ] in a section name would be read back differently. Each refusal throws before
  // anything is written, as the unchanged file shows.
  EXPECT_THROW(ini_.WriteString("S", "k", "x\r\n[Database]\r\nUser=evil"), std::invalid_argument);
  EXPECT_THROW(ini_.WriteString("S", "a\nb", "x"), std::invalid_argument);
  EXPECT_THROW(ini_.WriteString("S", "a=b", "x"), std::invalid_argument);
  EXPECT_THROW(ini_.WriteString("S", "", "x"), std::invalid_argument);
  EXPECT_THROW(ini_.WriteString("S", ";k", "x"), std::invalid_argument);
  EXPECT_THROW(ini_.WriteString("S]x", "k", "x"), std::invalid_argument);
  EXPECT_EQ(FileBytes(file_), "[S]\r\nk=v\r\n");
}

TEST_F(IniFileTest, UnwritableOrUncertainFileRaisesNamingIt) {
  // A file whose existence cannot be told (a symbolic link loop) is never written over.
  std::filesystem::create_symlink(dir_ / "loop.ini", dir_ / "x.ini");
  // The two links point at each other, so resolving x.ini fails with a loop instead of telling
  // whether the file exists.
  std::filesystem::create_symlink(dir_ / "x.ini", dir_ / "loop.ini");
  // One path lies in a folder that does not exist, the other is the loop. Both must raise an error
  // naming x.ini and leave reads at their default.
  for (const auto& path : {dir_ / "fehlt" / "x.ini", dir_ / "x.ini"}) {
    TIniFile ini(path);
    try {
      ini.WriteString("A", "b", "c");
      ADD_FAILURE() << "no exception for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("x.ini"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ini.ReadString("A", "b", "d"), "d");
  }
  // x.ini is still a symlink, so the failed write did not put a regular file in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "x.ini"));
}

// IniLines sorts each line into a kind, carries the section last opened and numbers lines from 1.
// A key before any section has an empty section. A broken header such as [kaputt is Other and does
// not close POP3, and the last line needs no line ending.
TEST(IniFile, IniLinesTellWhatTheReaderMakesOfEachLine) {
  using Kind = TIniLine::Kind;
  const std::string text =
      "vorher=1\r\n"
      "; Kommentar\r\n"
      "\r\n"
      "[ POP3 ]\r\n"
      "  Host = \" mail \"\r\n"
      "ohne Gleichheitszeichen\r\n"
      "[kaputt\r\n"
      "Port=110";
  struct Want {
    Kind kind;
    const char *section, *key, *value;
  };
  const std::vector<Want> want = {
      {Kind::Value, "", "vorher", "1"},
      {Kind::Comment, "", "", ""},
      {Kind::Blank, "", "", ""},
      {Kind::Section, "POP3", "", ""},
      {Kind::Value, "POP3", "Host", " mail "},
      {Kind::Other, "", "", ""},
      {Kind::Other, "", "", ""},
      {Kind::Value, "POP3", "Port", "110"},
  };
  const std::vector<TIniLine> lines = IniLines(text);
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(lines[i].number, i + 1);
    EXPECT_EQ(lines[i].kind, want[i].kind);
    EXPECT_EQ(lines[i].section, want[i].section);
    EXPECT_EQ(lines[i].key, want[i].key);
    EXPECT_EQ(lines[i].value, want[i].value);
    // A value in a section is exactly what the reader gives for it.
    if (lines[i].kind == Kind::Value && !lines[i].section.empty()) {
      // The value before any section is skipped here, since it has no section to look up.
      EXPECT_EQ(IniTextValue(text, lines[i].section, lines[i].key, "?"), lines[i].value);
    }
  }
}

TEST(IniFile, TryParseIntAcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // TryParseInt takes an optional sign followed by decimal digits, or by hex digits after 0x or
  // 0X. It allows no blanks or other characters and fails on int overflow. Hex above 0x7FFFFFFF
  // also fails instead of turning negative. Leading zeros stay decimal, so 007 is 7.
  const std::vector<Case> cases = {
      {"0", true, 0},
      {"15", true, 15},
      {"+5", true, 5},
      {"-12", true, -12},
      {"0x1", true, 1},
      {"0X1f", true, 31},
      {"-0x10", true, -16},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"0x7FFFFFFF", true, 2147483647},
      {"2147483648", false, 0},
      {"0x80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"-", false, 0},
      {"--5", false, 0},
      {"0x-5", false, 0},
      {"+-5", false, 0},
      {"1 ", false, 0},
      {" 1", false, 0},
      {"12a", false, 0},
      {"true", false, 0},
      {"1.5", false, 0},
      {"0x1g", false, 0},
  };
  for (const auto& c : cases) {
    int v = -999;
    EXPECT_EQ(TryParseInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace hw
