// The handling of one parsed mail: the sender filter, the MAÜ XML attachment with its copy, name
// and encoding, the HTML removal and UTF-8 repair, and what a failed archive or copy costs.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "intake/mdlmailauswertung.h"
#include "tests/intake/RecordedEvaluations.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

using test::Evaluated;

// Builds a text part, text/plain unless a type is given.
TMailPart Text(const std::string& text, const std::string& type = "text/plain") {
  return {.isText = true, .contentType = type, .text = text};
}
// A non-text part with a file name, XML by default as the MAÜ tests need.
TMailPart Attachment(const std::string& name, const std::string& content,
                     const std::string& type = "application/xml") {
  return {.contentType = type, .fileName = name, .content = content};
}
TMail Mail(std::vector<TMailPart> parts, const std::string& sender = "leitstelle@example.org") {
  return {.sender = sender, .parts = std::move(parts)};
}

class ProcessMailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("intake_processmail"));
  }
  static void TearDownTestSuite() { delete db_; }

  // Runs ProcessMail with this fixture's context and recording entry points.
  void Process(const TMail& mail) { ProcessMail(k, auswertung, mail); }
  std::string Old(const std::string& name) const {
    return test::FileBytes(k.folder / "old" / name);
  }
  // Counts every entry in old, archives and copies alike; 0 when the folder was never created.
  std::size_t FilesInOld() const {
    std::size_t n = 0;
    if (fs::exists(k.folder / "old"))
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(k.folder / "old")) ++n;
    return n;
  }
  // True if some log line has exactly this level and begins with prefix.
  bool Logged(int level, const std::string& prefix) const {
    for (const auto& [l, text] : k.log.lines)
      if (l == level && text.starts_with(prefix)) return true;
    return false;
  }

  static TConnectionParams* db_;
  test::TestKontext k{*db_};
  std::vector<Evaluated> evaluated;
  // Initialized after evaluated, since members initialize in declaration order and Recording keeps
  // a reference to it.
  TMailAuswertung auswertung = test::Recording(evaluated);
};
TConnectionParams* ProcessMailTest::db_ = nullptr;

TEST_F(ProcessMailTest, TheMaueAttachmentIsCopiedUnderItsPlainNameAndDecodedByXmlRules) {
  // The MAÜ switch is read from the IMAP section even here.
  k.ini.WriteString("IMAP", "MAÜ", "1");
  const std::string utf8 = "<?xml version=\"1.0\"?><MAUE><ORT>M\xC3\xBCller</ORT></MAUE>";
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><MAUE><ORT>M\xFCller</ORT></MAUE>";
  struct Case {
    std::string name;
    std::string content;
    std::string copy;  // its name in old
  };
  // Names keep only their last path component in either slash style; a name already taken in old
  // gets _1, _2; a name with a control byte falls back to anhang plus the clock's time.
  const Case cases[] = {
      {"einsatz.xml", utf8, "einsatz.xml"},
      {"einsatz.xml", latin1, "einsatz_1.xml"},  // never replaces the first copy
      {"../../etc/einsatz.xml", utf8, "einsatz_2.xml"},
      {"C:\\Temp\\alarm.xml", utf8, "alarm.xml"},
      {"bad\x01name.xml", utf8, "anhang_16_12_2024_08_37_05.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    evaluated.clear();
    k.log.lines.clear();
    Process(Mail({Text("Siehe Anhang\r\n"), Attachment(c.name, c.content),
                  Attachment("zweite.xml", "<nicht/>")}));
    ASSERT_EQ(evaluated.size(), 1u);
    EXPECT_TRUE(evaluated[0].maue);
    // Both encodings must give the same decoded text, so the declared encoding is honoured.
    EXPECT_NE(evaluated[0].text.find("<ORT>Müller</ORT>"), std::string::npos) << evaluated[0].text;
    // The copy keeps the attachment's original bytes, undecoded.
    EXPECT_EQ(Old(c.copy), c.content);
    // The log opens with one line per part: index, type, file name and extension.
    const std::vector<std::string> parts = {"Part 0: text/plain  - ",
                                            "Part 1: application/xml " + c.name + " - .xml"};
    const std::vector<std::string> texts = k.log.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 2), parts);
  }
  // After all five cases the first copy still holds the UTF-8 content.
  EXPECT_EQ(Old("einsatz.xml"), utf8);
  // The path in the name created no etc folder, inside or beside the test folder.
  EXPECT_FALSE(fs::exists(k.folder / "etc"));
  EXPECT_FALSE(fs::exists(k.folder.path().parent_path() / "etc" / "einsatz.xml"));
  // Five archives and five copies; the second document of each mail was not looked at.
  EXPECT_EQ(FilesInOld(), 10u);
}

TEST_F(ProcessMailTest, WithoutAnExactXmlAttachmentTheTextPartsAreTheText) {
  struct Case {
    const char* name;
    bool maue;
    std::vector<Evaluated> evaluated;
  };
  const Case cases[] = {
      // "alarm.XML" differs in case: the text parts go to the MAÜ entry.
      {"MAÜ set", true, {{true, "Text A\r\nText B\r\n"}}},
      {"MAÜ off", false, {{false, "Text A\r\nText B\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    evaluated.clear();
    k.ini.WriteString("IMAP", "MAÜ", c.maue ? "1" : "0");
    // The text parts are joined in order around the attachment.
    Process(Mail({Text("Text A\r\n"), Attachment("alarm.XML", "<MAUE/>"), Text("Text B\r\n")}));
    EXPECT_EQ(evaluated, c.evaluated);
  }
  // Neither spelling was copied, since alarm.XML is not taken as the XML attachment.
  EXPECT_FALSE(fs::exists(k.folder / "old" / "alarm.XML"));
  EXPECT_FALSE(fs::exists(k.folder / "old" / "alarm.xml"));

  // A mail with nothing but a PDF: nothing archived, nothing evaluated.
  evaluated.clear();
  Process(Mail({Attachment("plan.pdf", "%PDF-", "application/pdf")}));
  EXPECT_TRUE(evaluated.empty());
  // Still two: the archives of the two cases above; the PDF-only mail adds none.
  EXPECT_EQ(FilesInOld(), 2u);
}

TEST_F(ProcessMailTest, HtmlIsRemovedAndUtf8RepairedOnlyAsTheSettingsSay) {
  // "Müller" whose UTF-8 bytes were read as Windows-1252.
  const std::string html = "<p>M\xC3\x83\xC2\xBCller</p> <b>B 2</b>\r\n";
  struct Case {
    const char* replaceHtml;
    const char* utf8Decode;
    std::string text;
  };
  const Case cases[] = {
      {"0", "0", html},
      {"0", "1", html},  // the UTF-8 repair only comes with the HTML removal
      {"1", "0", "M\xC3\x83\xC2\xBCllerB 2\r\n"},
      {"1", "1", "MüllerB 2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.replaceHtml) + c.utf8Decode);
    evaluated.clear();
    k.log.lines.clear();
    k.ini.WriteString("POP3", "ReplaceHTML", c.replaceHtml);
    k.ini.WriteString("POP3", "UTF8Decode", c.utf8Decode);
    Process(Mail({Text(html, "text/html")}));
    EXPECT_EQ(evaluated, (std::vector<Evaluated>{{false, c.text}}));
    // HTML removal logs at level 7 only when ReplaceHTML is 1; the pre-decode line only when both
    // settings are 1.
    EXPECT_EQ(Logged(7, "HTML aus der Mail entfernt."), c.replaceHtml[0] == '1');
    EXPECT_EQ(Logged(7, "Mail vor UTF8-Decode: "),
              c.replaceHtml[0] == '1' && c.utf8Decode[0] == '1');
  }
}

TEST_F(ProcessMailTest, TheAllowedSenderIsComparedWithoutLetterCase) {
  k.ini.WriteString("Checkabsender", "Adresse", "Leitstelle@Example.org");
  Process(Mail({Text("erlaubt\r\n")}, "leitstelle@example.ORG"));
  Process(Mail({Text("fremd\r\n")}, "X@Y.de"));
  EXPECT_EQ(evaluated, (std::vector<Evaluated>{{false, "erlaubt\r\n"}}));
  // Both addresses appear lower-cased in the ignore line.
  EXPECT_TRUE(Logged(5,
                     "Mail wird ignoriert, da Absenderadresse und zulässige Absenderadresse "
                     "unterschiedlich sind (leitstelle@example.org < > x@y.de)"));
  // Only the allowed mail was archived; the ignored one left no file.
  EXPECT_EQ(FilesInOld(), 1u);
}

TEST_F(ProcessMailTest, AnArchiveOrCopyThatCannotBeWrittenDoesNotCostTheAlarm) {
  // A file named old blocks the folder, so both the archive and the XML copy fail.
  test::PutFileBytes(k.folder / "old", "a file where the folder should be");
  Process(Mail({Text("Alarm\r\n")}));
  k.ini.WriteString("IMAP", "MAÜ", "1");
  Process(Mail({Attachment("einsatz.xml", "<MAUE/>")}));
  // Both entry points were still reached despite the failed writes.
  EXPECT_EQ(evaluated, (std::vector<Evaluated>{{false, "Alarm\r\n"}, {true, "<MAUE/>"}}));
  EXPECT_TRUE(Logged(3, "Mail konnte nicht archiviert werden: "));
  EXPECT_TRUE(Logged(3, "XML-Anhang konnte nicht gespeichert werden: "));
}

TEST_F(ProcessMailTest, AFailingEvaluationIsLoggedAsAFailedHandling) {
  auswertung.EvaluateAlarmText = [](const std::string&) {
    throw std::runtime_error("Datenbank weg");
  };
  Process(Mail({Text("Alarm\r\n")}));
  EXPECT_TRUE(Logged(3, "Fehler bei der Mailverarbeitung: Datenbank weg"));
  EXPECT_EQ(Old("alarmmail_16_12_2024_08_37_05.txt"), "Alarm\r\n");  // archived before
}

}  // namespace
}  // namespace hw
