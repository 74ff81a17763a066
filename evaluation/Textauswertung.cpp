// The evaluation steps of the three kinds of alarm, with the rule files of the program folder.
#include "evaluation/Textauswertung.h"

#include <exception>
#include <utility>
#include <vector>

#include "evaluation/Datenverarbeitung.h"
#include "evaluation/Einstellungen.h"
#include "evaluation/MAUE_XML.h"
#include "evaluation/Regelauswertung.h"
#include "platform/IniKeys.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

// The text after replace.txt, or the text as it was when the rules cannot be applied.
std::string Ersetzt(std::string text, const TRegelumgebung& u) {
  try {
    const std::vector<std::string>& regeln = u.Regeldateien.Lines(u.Ordner / "replace.txt");
    if (!u.KopieSpeichern) return ApplyReplacements(text, regeln);
    return ApplyReplacements(text, regeln, u.Ordner, u.Clock);
  } catch (const std::exception& e) {
    u.Log.Add(3, std::string("Fehler bei Replace-Text: ") + e.what());
    return text;
  }
}

// The rule step: `tagTeil` gives the tag part, then `festtexte` the fixed part. A failure keeps
// what was finished before it: nothing when the tag part failed, the tag part when only the
// fixed part failed.
template <typename TagTeil>
TFeldliste Regelschritt(std::string_view text, const TRegelumgebung& u, TagTeil&& tagTeil,
                        const char* festtexte) {
  std::vector<TZuweisungszeile> zeilen;
  std::vector<std::string> fragmente;
  try {
    zeilen = tagTeil();
    fragmente = EvaluateFesttexte(text, u.Regeldateien.Lines(u.Ordner / festtexte));
  } catch (const std::exception& e) {
    u.Log.Add(3, std::string("Fehler beim Auslesen der Tags: ") + e.what());
  }
  TFeldliste feldliste;
  for (TZuweisungszeile& zeile : zeilen) feldliste.AddZeile(std::move(zeile));
  for (std::string& fragment : fragmente) feldliste.AddFragment(std::move(fragment));
  return feldliste;
}

}  // namespace

TAuswertung WerteAlarmtextAus(std::string_view text, const TRegelumgebung& u) {
  TAuswertung a{.Text = Ersetzt(std::string(text), u)};
  a.Feldliste = Regelschritt(
      a.Text, u,
      [&] {
        return EvaluateTags(a.Text, u.Regeldateien.Lines(u.Ordner / "tags.txt"), u.Spalten,
                            u.Clock);
      },
      "festtexte.txt");
  return a;
}

TAuswertung WertePocsagtextAus(std::string_view text, const TRegelumgebung& u) {
  std::string umgewandelt(text);
  if (Read(u.Ini, einstellungen::PocsagUtf8)) {
    umgewandelt = AnsiBytesAsUtf8(umgewandelt);
    u.Log.Add(7, "Text UTF8-Decoded: " + umgewandelt);
  }
  if (Read(u.Ini, einstellungen::PocsagAnsi)) umgewandelt = FoldToAnsi(umgewandelt);

  TAuswertung a{.Text = Ersetzt(std::move(umgewandelt), u)};
  a.Feldliste = Regelschritt(
      a.Text, u,
      [&] {
        return EvaluatePocsagTags(a.Text, u.Regeldateien.Lines(u.Ordner / "pocsag_tags.txt"),
                                  Read(u.Ini, einstellungen::PocsagTrennzeichen), u.Spalten,
                                  u.Clock);
      },
      "pocsag_festtexte.txt");
  return a;
}

TAuswertung WerteMaueXmlAus(std::string_view document, std::string_view enrSpalte,
                            const TRegelumgebung& u) {
  TAuswertung a{.Text = std::string(document)};
  a.Feldliste = Regelschritt(
      a.Text, u,
      [&] {
        return std::vector<TZuweisungszeile>{
            ReadMaueXml(a.Text, enrSpalte, u.Ini, u.Spalten, u.Log)};
      },
      "festtexte.txt");
  return a;
}

}  // namespace hw
