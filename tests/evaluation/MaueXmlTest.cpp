// The XML alarm reader on well-formed, odd and hostile documents.
#include "evaluation/MAUE_XML.h"

#include <gtest/gtest.h>

#include "tests/evaluation/TestSpalten.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

// A document of the format: one Data element per header, one Row with a V element per value.
std::string Dokument(const std::vector<std::string>& headers,
                     const std::vector<std::string>& values, std::string_view vorspann = "") {
  // The optional prefix goes before the root element, so a declaration or a DOCTYPE can be placed
  // ahead of it.
  std::string xml = std::string(vorspann) + "<MAUE>\n";
  for (const std::string& h : headers) xml += "  <Data header=\"" + h + "\"/>\n";
  xml += "  <Row>\n";
  // Values are inserted without escaping, so an ampersand in a value reaches the parser as a
  // reference; the entity and character-reference cases below rely on this.
  for (const std::string& v : values) xml += "    <V value=\"" + v + "\"/>\n";
  return xml + "  </Row>\n</MAUE>\n";
}

// Each test gets a fresh temporary folder with the ini file the reader consults for configurable
// columns, the EINSAETZE column set, and a log that records the level and text of each line.
class MaueXml : public ::testing::Test {
 protected:
  // The line's text form, as the log shows it.
  std::string Lies(std::string_view document) {
    // interne_nummer is passed as the column for the control-centre number, and the resulting line
    // is turned into its log text so that cases compare as strings.
    return ZeilenText(ReadMaueXml(document, "interne_nummer", ini, spalten, log));
  }
  // Returns the message of a TMaueXmlError, or "no error" when reading succeeds; other exception
  // types pass through and fail the test.
  std::string Fehler(std::string_view document) {
    try {
      Lies(document);
    } catch (const TMaueXmlError& e) {
      return e.what();
    }
    return "no error";
  }

  test::TempDir folder;
  TIniFile ini{folder / "halvoranwache.ini"};
  const TSpalten spalten = test::EinsatzSpalten();
  test::RecordingLog log;
};

TEST_F(MaueXml, EveryKnownHeaderFillsItsColumnInHeaderOrder) {
  const std::string xml = Dokument(
      {"Einsatznummer", "Meldender", "TelefonnummerdesMeldenden", "Einsatzstichwort", "Meldebild",
       "Ort", "Ortsteil", "Strasse", "Hausnummer", "Objekt", "Ortszusatz", "BemerkungEinsatzort",
       "BemerkungEinsatzanlass", "EinsatzortKoordinateNordWGS84", "EinsatzortKoordinateOstWGS84"},
      {"2024-004711", "Erika Muster", "0170 1234567", "Brand Wohnung", "Rauch aus Fenster",
       "Musterstadt", "Nord", "Hauptstraße", "12a", "Altenheim Sonnenhof", "3. OG",
       "Zufahrt über Hof", "Nachbarin meldet Rauch", "51,4567", "7,1234"});
  // MELDEWEG='MAUE' comes first, then one pair per header in document order; the north and east
  // WGS84 headers land in KOORDY and KOORDX respectively.
  EXPECT_EQ(Lies(xml),
            "MELDEWEG='MAUE',interne_nummer='2024-004711',MELDENDER='Erika Muster',"
            "MELDEWEG_TELEFON='0170 1234567',STICHWORT_KLARTEXT='Brand Wohnung',"
            "SCHLAGWORT='Rauch aus Fenster',ORT='Musterstadt',ORTSTEIL='Nord',"
            "STRASSE='Hauptstraße',HAUSNUMMER='12a',OBJEKTNAME='Altenheim Sonnenhof',"
            "STATION='3. OG',BEMERKUNG='Zufahrt über Hof',MELDUNG='Nachbarin meldet Rauch',"
            "KOORDY='51,4567',KOORDX='7,1234'");
  // A complete document with only known headers logs nothing.
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(MaueXml, HeadersAndValuesPairUpByPosition) {
  const struct {
    std::string xml;
    std::string line;
  } cases[] = {
      // Unknown headers are skipped.
      {Dokument({"Einsatznummer", "Ort", "Foo"}, {"4711", "Musterstadt", "x"}),
       "MELDEWEG='MAUE',interne_nummer='4711',ORT='Musterstadt'"},
      {Dokument({"Foo", "ort"}, {"x", "y"}), "MELDEWEG='MAUE'"},
      // Four headers and two values, two headers and five values: the first two of each.
      {Dokument({"Ort", "Strasse", "Hausnummer", "Objekt"}, {"A", "B"}),
       "MELDEWEG='MAUE',ORT='A',STRASSE='B'"},
      {Dokument({"Ort", "Strasse"}, {"A", "B", "C", "D", "E"}),
       "MELDEWEG='MAUE',ORT='A',STRASSE='B'"},
      // Values are neither trimmed nor converted; an empty one stays an empty text; entities
      // and character references are resolved once.
      {Dokument({"Ort", "Hausnummer", "EinsatzortKoordinateOstWGS84"},
                {"  Musterstadt ", "", "Meier &amp;amp; S&#246;hne"}),
       "MELDEWEG='MAUE',ORT='  Musterstadt ',HAUSNUMMER='',KOORDX='Meier &amp; Söhne'"},
      // The last Row with child elements counts; any name of a value element; text between
      // them is no value; a missing attribute is the empty text.
      {"<M><Data header='Ort'/><Data header='Strasse'/><Row><V value='alt'/></Row>"
       "<Row>Text<Wert value='neu'/><!-- c --><X/></Row><Row/><Row>nur Text</Row></M>",
       "MELDEWEG='MAUE',ORT='neu',STRASSE=''"},
      // Only direct children of the document element count, Data and Row in any order.
      {"<M><Row><V value='a'/><V value='b'/></Row><X><Data header='Ort'/></X>"
       "<Data/><Data header='Strasse'/></M>",
       "MELDEWEG='MAUE',STRASSE='b'"},
      // Attributes and names are case-sensitive.
      {"<M><data header='Ort'/><Data Header='Ort'/><Data header='Ort'/><Row><V value='a'/>"
       "<V Value='b'/><V value='c'/></Row></M>",
       "MELDEWEG='MAUE',ORT=''"},
  };
  // The document is streamed into the failure message so that a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(Lies(c.xml), c.line) << c.xml;
}

TEST_F(MaueXml, TheConfigurableColumnsAreReadAtEachHeaderAndChecked) {
  const std::string xml =
      Dokument({"Meldebild", "BemerkungEinsatzort", "BemerkungEinsatzanlass", "Ort"},
               {"B3", "Hof", "Rauch", "Musterstadt"});
  // Section MAÜ maps a header name to the column its value goes to; the column is matched
  // regardless of case and written as the metadata spells it, so "stichwort" yields STICHWORT.
  ini.WriteString("MAÜ", "Meldebild", "stichwort");
  ini.WriteString("MAÜ", "BemerkungEinsatzort", "Station");
  ini.WriteString("MAÜ", "BemerkungEinsatzanlass", "MELDUNG");
  EXPECT_EQ(Lies(xml),
            "MELDEWEG='MAUE',STICHWORT='B3',STATION='Hof',MELDUNG='Rauch',ORT='Musterstadt'");
  EXPECT_TRUE(log.lines.empty());

  // A column that EINSAETZE lacks is never used: its value is left out, with a level-0 line.
  ini.WriteString("MAÜ", "Meldebild", "STICHWORT=NULL,STATUS");
  ini.WriteString("MAÜ", "BemerkungEinsatzanlass", "GIBTSNICHT");
  EXPECT_EQ(Lies(xml), "MELDEWEG='MAUE',STATION='Hof',ORT='Musterstadt'");
  // One level-0 line is logged per rejected header, while the remaining headers still fill their
  // columns.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].first, 0);
  EXPECT_EQ(log.lines[0].second,
            "Fehler in der Einstellung [MAÜ] Meldebild: Die Spalte 'STICHWORT=NULL,STATUS' "
            "existiert nicht in EINSAETZE. Der Wert zu \"Meldebild\" wird nicht übernommen.");
  EXPECT_EQ(log.lines[1].second,
            "Fehler in der Einstellung [MAÜ] BemerkungEinsatzanlass: Die Spalte 'GIBTSNICHT' "
            "existiert nicht in EINSAETZE. Der Wert zu \"BemerkungEinsatzanlass\" wird nicht "
            "übernommen.");

  // The control-centre number's column is checked the same way.
  log.lines.clear();
  // A column text with quote characters and a statement is looked up like any other name and, not
  // being a column, drops the Einsatznummer value.
  EXPECT_EQ(ZeilenText(ReadMaueXml(Dokument({"Einsatznummer", "Ort"}, {"4711", "A"}),
                                   "ENR`; DROP TABLE EINSAETZE", ini, spalten, log)),
            "MELDEWEG='MAUE',ORT='A'");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, 0);
  // Only the named setting is checked here, not the full wording of the message.
  EXPECT_NE(log.lines[0].second.find("[ENR_Leitstelle] DB-Field"), std::string::npos);
}

TEST_F(MaueXml, TheTextIsReadAsUtf8WhateverItsDeclarationSays) {
  for (const char* declaration :
       {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", "<?xml version=\"1.0\"?>\n", ""}) {
    // The declaration, even one naming ISO-8859-1 or UTF-16, does not change how the UTF-8 bytes
    // are decoded.
    EXPECT_EQ(Lies(Dokument({"Meldender", "Strasse"}, {"Jürgen Müller", "Straße €"}, declaration)),
              "MELDEWEG='MAUE',MELDENDER='Jürgen Müller',STRASSE='Straße €'")
        << declaration;
  }
}

TEST_F(MaueXml, NoEntityIsEverDefinedExpandedOrFetched) {
  // A real file exists, so an entity pointing at it would yield its content if it were ever
  // fetched.
  test::PutFileBytes(folder / "geheim.txt", "GEHEIM");
  const std::string datei = (folder / "geheim.txt").string();
  // Each level references the previous one ten times, so l3 would expand to a thousand copies of
  // "lol" if entities were expanded.
  const std::string laughs =
      "<!DOCTYPE M [<!ENTITY l0 \"lol\">"
      "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
      "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]>\n";
  const struct {
    std::string vorspann;
    std::string value;
  } cases[] = {
      {"<!DOCTYPE M [<!ENTITY intern \"EXPANDIERT\">]>\n", "&intern;"},
      {"<!DOCTYPE M [<!ENTITY xxe SYSTEM \"file://" + datei + "\">]>\n", "&xxe;"},
      {"<!DOCTYPE M [<!ENTITY % p SYSTEM \"" + datei + "\"> %p;]>\n", "&p;"},
      {"<!DOCTYPE M SYSTEM \"http://127.0.0.1:9/alarm.dtd\">\n", "&ext;"},
      {laughs, "&l3;"},
  };
  for (const auto& c : cases) {
    // An undefined reference stays the text it is.
    EXPECT_EQ(Lies(Dokument({"Ort"}, {c.value}, c.vorspann)),
              "MELDEWEG='MAUE',ORT='" + c.value + "'")
        << c.vorspann;
  }
}

// Truncated, unclosed or badly quoted markup and an unterminated DOCTYPE all give the same reason,
// while a second root, a missing Row with values or a missing Data element each have their own.
TEST_F(MaueXml, UnusableDocumentsFailWithTheirReason) {
  const struct {
    std::string xml;
    std::string reason;
  } cases[] = {
      {"", "nicht lesbar"},
      {"Alarm: Brand", "nicht lesbar"},
      {"<M><Data header='Ort'/><Row><V value='a'/></Row>", "nicht lesbar"},
      {"<M><Data header='Ort'/><Row><V value='a'></Row></M>", "nicht lesbar"},
      {"<M><Data header='Ort'/><Row><V value=a/></Row></M>", "nicht lesbar"},
      {"<M><Data header='Ort'/><Row><V value='a'/></Row></M><M/>", "mehr als ein Wurzelelement"},
      {"<!DOCTYPE M [<!ENTITY x \"y\"><M/>", "nicht lesbar"},
      {"<M><Data header='Ort'/></M>", "kein Row-Element mit Werten"},
      {"<M><Data header='Ort'/><Row/><Row>Text</Row><X><Row><V/></Row></X></M>",
       "kein Row-Element mit Werten"},
      {"<M><Row><V value='a'/></Row></M>", "kein Data-Element"},
  };
  for (const auto& c : cases) {
    // Fehler is called a second time only to show the actual message; the check is a substring
    // match, so the message may carry more text.
    EXPECT_NE(Fehler(c.xml).find(c.reason), std::string::npos) << c.xml << ": " << Fehler(c.xml);
  }
}

}  // namespace
}  // namespace hw
