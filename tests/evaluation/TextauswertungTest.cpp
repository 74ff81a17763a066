// From alarm text to field list with the rule files of a program folder: the order of the steps,
// what each failing step leaves, and the log lines it writes.
#include "evaluation/Textauswertung.h"

#include <gtest/gtest.h>

#include "platform/TextFile.h"
#include "tests/evaluation/TestSpalten.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

class Textauswertung : public ::testing::Test {
 protected:
  // Writes a rule file in `encoding` with CR LF line ends.
  void Regeln(const char* name, const std::vector<std::string>& lines,
              TextEncoding encoding = TextEncoding::Ansi) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    test::PutFileBytes(folder / name, EncodeText(text, encoding));
  }
  std::vector<std::string> Tagteil(const TAuswertung& a) const {
    std::vector<std::string> out;
    for (const TZuweisungszeile& z : a.Feldliste.Zeilen()) out.push_back(ZeilenText(z));
    return out;
  }
  // The log lines of a level.
  std::vector<std::string> Log(int level) const {
    std::vector<std::string> out;
    for (const auto& [l, text] : log.lines) {
      if (l == level) out.push_back(text);
    }
    return out;
  }
  int Kopien() const {
    int n = 0;
    if (fs::exists(folder / "old")) {
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder / "old")) ++n;
    }
    return n;
  }

  test::TempDir folder;
  TIniFile ini{folder / "halvoranwache.ini"};
  const TSpalten spalten = test::EinsatzSpalten();
  test::FakeClock clock{MakeLocalDateTime(2024, 12, 16, 8, 37, 5)};
  test::RecordingLog log;
  TTextFileCache regeldateien;
  const TRegelumgebung u{folder.path(), ini, spalten, clock, log, regeldateien};
};

const char* const kFax =
    "Alarmfax Leitstelle Musterkreis\r\n"
    "Einsatz-Nr.: 2024-0815\r\n"
    "Stichwort: F2\r\n"
    "Ort: Musterstadt\r\n"
    "Str.: Hauptstr. 12a\r\n"
    "Objekt: Seniorenheim Sonnenhof\r\n"
    "Mitteiler: Erika Mustermann\r\n"
    "Bemerkung: Rauch aus Fenster 3. OG\r\n";

TEST_F(Textauswertung, AlarmTextIsReplacedThenReadByTagsAndFixedTexts) {
  Regeln("replace.txt", {"Str.: :=Strasse: ", "Hauptstr.:=Hauptstraße", "Mitteiler::=Meldender:"});
  Regeln("tags.txt", {"Einsatz-Nr.: :=interne_nummer", "Stichwort: :=STICHWORT", "Ort: :=ORT",
                      "Strasse: :=STRASSE", "Objekt: :=OBJEKTNAME", "Meldender: :=MELDENDER",
                      "Mitteiler: :=BEMERKUNG"});
  Regeln("festtexte.txt", {"Seniorenheim:=ALARMSTUFE='2'", "regex:Rauch.*OG:=MELDUNG='Rauch OG'"});

  const TAuswertung a = WerteAlarmtextAus(kFax, u);
  EXPECT_NE(a.Text.find("Strasse: Hauptstraße 12a\r\nObjekt"), std::string::npos);
  EXPECT_NE(a.Text.find("Meldender: Erika"), std::string::npos);
  // The tags read the replaced text: "Mitteiler: " is gone before they see it.
  EXPECT_EQ(Tagteil(a), (std::vector<std::string>{"interne_nummer='2024-0815'", "STICHWORT='F2'",
                                                  "ORT='Musterstadt'", "STRASSE='Hauptstraße 12a'",
                                                  "OBJEKTNAME='Seniorenheim Sonnenhof'",
                                                  "MELDENDER='Erika Mustermann'"}));
  EXPECT_EQ(a.Feldliste.Fragmente(),
            (std::vector<std::string>{"ALARMSTUFE='2'", "MELDUNG='Rauch OG'"}));
  EXPECT_TRUE(log.lines.empty());
  // The replaced text is kept as a Windows-1252 copy.
  EXPECT_EQ(test::FileBytes(folder / "old" / "replaced16_12_24_08_37_05_000.txt"),
            Utf8ToAnsi(a.Text));

  // A dry run gives the same and saves nothing.
  fs::remove_all(folder / "old");
  TRegelumgebung trocken = u;
  trocken.KopieSpeichern = false;
  const TAuswertung b = WerteAlarmtextAus(kFax, trocken);
  EXPECT_EQ(b.Text, a.Text);
  EXPECT_EQ(Tagteil(b), Tagteil(a));
  EXPECT_EQ(b.Feldliste.Fragmente(), a.Feldliste.Fragmente());
  EXPECT_FALSE(fs::exists(folder / "old"));
}

TEST_F(Textauswertung, RuleFilesAreReadInEveryEncodingTheyMayHave) {
  for (const TextEncoding encoding :
       {TextEncoding::Ansi, TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
    Regeln("replace.txt", {"Hauptstr.:=Hauptstraße"}, encoding);
    Regeln("tags.txt", {"Str.: :=STRASSE", "Objekt: :=OBJEKTNAME"}, encoding);
    Regeln("festtexte.txt", {"Hauptstraße:=ORT='Müllerstadt'"}, encoding);
    const TAuswertung a = WerteAlarmtextAus(kFax, u);
    EXPECT_EQ(Tagteil(a), (std::vector<std::string>{"STRASSE='Hauptstraße 12a'",
                                                    "OBJEKTNAME='Seniorenheim Sonnenhof'"}))
        << static_cast<int>(encoding);
    EXPECT_EQ(a.Feldliste.Fragmente(), std::vector<std::string>{"ORT='Müllerstadt'"});
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(Textauswertung, AFailingStepLogsAndKeepsWhatWasFinished) {
  const auto mitRegeln = [&](std::vector<std::string> replace, std::vector<std::string> tags,
                             std::vector<std::string> fest) {
    fs::remove(folder / "replace.txt");
    fs::remove(folder / "tags.txt");
    fs::remove(folder / "festtexte.txt");
    if (!replace.empty()) Regeln("replace.txt", replace);
    if (!tags.empty()) Regeln("tags.txt", tags);
    if (!fest.empty()) Regeln("festtexte.txt", fest);
    log.lines.clear();
    return WerteAlarmtextAus(kFax, u);
  };
  const std::vector<std::string> tags = {"Stichwort: :=STICHWORT", "Ort: :=ORT"};
  const std::vector<std::string> fest = {"Sonnenhof:=ALARMSTUFE='2'"};

  // No replace.txt: one level-3 line, and the text goes on unchanged.
  TAuswertung a = mitRegeln({}, tags, fest);
  EXPECT_EQ(a.Text, kFax);
  EXPECT_EQ(Tagteil(a), (std::vector<std::string>{"STICHWORT='F2'", "ORT='Musterstadt'"}));
  EXPECT_EQ(a.Feldliste.Fragmente().size(), 1u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, 3);
  EXPECT_TRUE(log.lines[0].second.starts_with("Fehler bei Replace-Text: ")) << log.lines[0].second;
  EXPECT_NE(log.lines[0].second.find("replace.txt"), std::string::npos);

  // An invalid pattern in replace.txt undoes the whole replacement, also its earlier rules.
  a = mitRegeln({"Musterstadt:=Neustadt", "regex:(F:=x"}, tags, fest);
  EXPECT_EQ(a.Text, kFax);
  EXPECT_EQ(Tagteil(a)[1], "ORT='Musterstadt'");
  EXPECT_EQ(Log(3).size(), 1u);
  EXPECT_EQ(Kopien(), 0);  // a failed replacement saves no copy

  // The tag rules fail (missing file, or a matching tag with an unknown column): both parts stay
  // empty, though the fixed texts would have matched.
  for (const std::vector<std::string>& kaputt :
       {std::vector<std::string>{}, {"Stichwort: :=STICHWORT", "Ort: :=GEMEINDE"}}) {
    a = mitRegeln({"Ort:=Ort"}, kaputt, fest);
    EXPECT_TRUE(a.Feldliste.IsEmpty());
    ASSERT_EQ(Log(3).size(), 1u);
    EXPECT_TRUE(Log(3)[0].starts_with("Fehler beim Auslesen der Tags: ")) << Log(3)[0];
  }
  EXPECT_EQ(Log(3)[0],
            "Fehler beim Auslesen der Tags: Die Spalte 'GEMEINDE' existiert nicht in "
            "EINSAETZE");

  // An unknown column whose tag no line begins with does no harm.
  a = mitRegeln({"Ort:=Ort"}, {"Stichwort: :=STICHWORT", "Gemeinde: :=GEMEINDE"}, fest);
  EXPECT_EQ(Tagteil(a), std::vector<std::string>{"STICHWORT='F2'"});
  EXPECT_TRUE(log.lines.empty());

  // Only the fixed-text rules fail: the tag part stays, the fixed part is empty, also when some
  // fragments were found before the failure.
  for (const std::vector<std::string>& kaputt :
       {std::vector<std::string>{}, {"Alarmfax:=ALARMSTUFE='2'", "regex:[:=X"}}) {
    a = mitRegeln({"Ort:=Ort"}, tags, kaputt);
    EXPECT_EQ(Tagteil(a), (std::vector<std::string>{"STICHWORT='F2'", "ORT='Musterstadt'"}));
    EXPECT_TRUE(a.Feldliste.Fragmente().empty());
    ASSERT_EQ(Log(3).size(), 1u);
    EXPECT_TRUE(Log(3)[0].starts_with("Fehler beim Auslesen der Tags: ")) << Log(3)[0];
  }
}

TEST_F(Textauswertung, ATenMegabyteAlarmTextIsEvaluatedWhole) {
  Regeln("replace.txt", {"Hauptstr.:=Hauptstraße", "regex:Marke: M(\\d+):=Marke: Nr. $1"});
  Regeln("tags.txt", {"Stichwort: :=STICHWORT", "Str.: :=STRASSE", "Marke: :=MELDUNG"});
  Regeln("festtexte.txt", {"Sonnenhof:=ALARMSTUFE='2'", "regex:^Marke: Nr\\. 1$:=PATIENTENZAHL=1"});
  std::string text = kFax;
  int marken = 0;
  for (int i = 0; text.size() < (10u << 20); ++i) {
    if (i % 20000 == 19999) text += "Marke: M" + std::to_string(++marken) + "\r\n";
    text += "Fuelltext ohne Bedeutung fuer die Regeln, Zeile " + std::to_string(i) + "\r\n";
  }
  ASSERT_GE(marken, 9);
  const TAuswertung a = WerteAlarmtextAus(text, u);
  EXPECT_GE(a.Text.size(), 10u << 20);
  const std::vector<std::string> zeilen = Tagteil(a);
  ASSERT_EQ(zeilen.size(), 2u + marken);
  EXPECT_EQ(zeilen[1], "STRASSE='Hauptstraße 12a'");
  EXPECT_EQ(zeilen.back(), "MELDUNG='Nr. " + std::to_string(marken) + "'");
  EXPECT_EQ(a.Feldliste.Fragmente(),
            (std::vector<std::string>{"ALARMSTUFE='2'", "PATIENTENZAHL=1"}));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(Textauswertung, PagerTextsAreConvertedThenReplacedThenSplit) {
  Regeln("replace.txt", {"Lódz:=Łódź-Süd"}, TextEncoding::Utf8Bom);
  Regeln("pocsag_tags.txt", {"STICHWORT", "", "ORT"});
  Regeln("pocsag_festtexte.txt", {"F2:=ALARMSTUFE='2'"});

  // Nothing set: the pager example, with the empty rule line skipping the street.
  TAuswertung a = WertePocsagtextAus("F2*Hauptstr 5*Musterstadt", u);
  EXPECT_EQ(Tagteil(a), (std::vector<std::string>{"STICHWORT='F2'", "ORT='Musterstadt'"}));
  EXPECT_EQ(a.Feldliste.Fragmente(), std::vector<std::string>{"ALARMSTUFE='2'"});
  EXPECT_TRUE(log.lines.empty());

  // UTF8 repairs misread UTF-8 and logs the result; ANSI then folds what Windows-1252 cannot
  // show; the replacement runs on that, so "Lódz" matches and its result is not folded again.
  const std::string misread = AnsiToUtf8("F2*x*\xC5\x81\xC3\xB3\x64\xC5\xBA");  // "Łódź" misread
  ini.WriteBool("POCSAG", "UTF8", true);
  a = WertePocsagtextAus(misread, u);
  EXPECT_EQ(Tagteil(a)[1], "ORT='Łódź'");
  EXPECT_EQ(log.lines, (decltype(log.lines){{7, "Text UTF8-Decoded: F2*x*Łódź"}}));

  ini.WriteBool("POCSAG", "ANSI", true);
  a = WertePocsagtextAus(misread, u);
  EXPECT_EQ(a.Text, "F2*x*Łódź-Süd");
  EXPECT_EQ(Tagteil(a)[1], "ORT='Łódź-Süd'");

  ini.WriteBool("POCSAG", "UTF8", false);
  a = WertePocsagtextAus("F2*x*Gdańsk – “Nord”", u);
  EXPECT_EQ(Tagteil(a)[1], "ORT='Gdansk – “Nord”'");

  // The separator is read at every alarm; only its first character counts; an empty one fails
  // the tag rules, so neither part is kept.
  ini.WriteString("POCSAG", "Trennzeichen", "#*");
  EXPECT_EQ(Tagteil(WertePocsagtextAus("F2#x#Musterstadt*Nord", u))[1], "ORT='Musterstadt*Nord'");
  ini.WriteString("POCSAG", "Trennzeichen", "");
  log.lines.clear();
  a = WertePocsagtextAus("F2*x*Musterstadt", u);
  EXPECT_TRUE(a.Feldliste.IsEmpty());
  EXPECT_EQ(Log(3), std::vector<std::string>{"Fehler beim Auslesen der Tags: Kein Trennzeichen "
                                             "eingestellt ([POCSAG] Trennzeichen ist leer)"});
}

TEST_F(Textauswertung, XmlDocumentsAreReadUnreplacedWithFixedTextsOverTheDocument) {
  Regeln("replace.txt", {"Musterstadt:=Neustadt"});
  Regeln("festtexte.txt", {"header=\"Objekt\":=ALARMSTUFE='2'", "Sonnenhof:=MELDUNG='Heim'"});
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<MAUE>\r\n"
      "<Data header=\"Einsatznummer\"/>\r\n<Data header=\"Ort\"/>\r\n<Data header=\"Objekt\"/>\r\n"
      "<Row><V value=\"4711\"/><V value=\"Musterstadt\"/><V value=\"Sonnenhof\"/></Row>\r\n"
      "</MAUE>\r\n";
  TAuswertung a = WerteMaueXmlAus(xml, "interne_nummer", u);
  EXPECT_EQ(a.Text, xml);
  EXPECT_EQ(Tagteil(a), std::vector<std::string>{"MELDEWEG='MAUE',interne_nummer='4711',"
                                                 "ORT='Musterstadt',OBJEKTNAME='Sonnenhof'"});
  EXPECT_EQ(a.Feldliste.Fragmente(),
            (std::vector<std::string>{"ALARMSTUFE='2'", "MELDUNG='Heim'"}));
  EXPECT_EQ(Kopien(), 0);
  EXPECT_TRUE(log.lines.empty());

  // An unreadable document fails the tag part: nothing is kept, not even the fixed texts.
  a = WerteMaueXmlAus(xml.substr(0, xml.size() - 9), "interne_nummer", u);
  EXPECT_TRUE(a.Feldliste.IsEmpty());
  ASSERT_EQ(Log(3).size(), 1u);
  EXPECT_TRUE(
      Log(3)[0].starts_with("Fehler beim Auslesen der Tags: Das XML-Dokument ist nicht "
                            "lesbar"))
      << Log(3)[0];
}

}  // namespace
}  // namespace hw
