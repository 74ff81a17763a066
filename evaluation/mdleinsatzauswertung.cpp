// The three alarm entry points: the column metadata is read once per alarm and serves the rules
// and the duplicate search of incident creation, which gets the field list, and the follow-up
// actions go through the context's seam.
#include "evaluation/mdleinsatzauswertung.h"

#include <exception>

#include "evaluation/Spalten.h"
#include "takeover/mdleinsatzuebernahme.h"

namespace hw {
namespace {

// Runs one alarm: the rules turn the text into a field list, then the incident is created and
// the follow-up actions start. Any error ends the alarm with `fehler` at level 0.
std::string Alarm(TKontext& k, std::string_view fehler, TAlarmart art, std::string_view text) {
  try {
    const TSpalten spalten(k.Database);
    const TAuswertung a = Auswerten(k, spalten, art, text);
    const TEinsatzErgebnis einsatz = CreateEinsatz(k, a.Feldliste, &spalten);
    if (einsatz.Einsatznummer.empty()) return {};
    if (k.Folgeaktionen) k.Folgeaktionen(einsatz.Einsatznummer, a.Text, einsatz.Neu);
    return einsatz.Einsatznummer;
  } catch (const std::exception& e) {
    k.Log.Add(0, fehler, {std::string_view(e.what())});
  } catch (...) {
    k.Log.Add(0, fehler, {"unbekannter Fehler"});
  }
  return {};
}

}  // namespace

TAuswertung Auswerten(TKontext& k, const TSpalten& spalten, TAlarmart art, std::string_view text,
                      bool kopieSpeichern) {
  const TRegelumgebung u{k.ProgramFolder, k.Ini,       spalten,       k.Clock,
                         k.Log,           k.RuleFiles, kopieSpeichern};
  switch (art) {
    case TAlarmart::Pocsag:
      return WertePocsagtextAus(text, u);
    case TAlarmart::MaueXml:
      return WerteMaueXmlAus(text, EnrFieldName(k.Ini), u);
    case TAlarmart::Alarmtext:
      break;
  }
  return WerteAlarmtextAus(text, u);
}

std::string EvaluateAlarmText(TKontext& k, std::string_view text) {
  return Alarm(k, "Fehler beim Auslesen der Einsatzdaten! (%s)", TAlarmart::Alarmtext, text);
}

std::string EvaluatePocsagText(TKontext& k, std::string_view text) {
  return Alarm(k, "Fehler bei POCSAG/SDS-Auswertung! (%s)", TAlarmart::Pocsag, text);
}

std::string EvaluateMaueXml(TKontext& k, std::string_view document) {
  return Alarm(k, "Fehler beim Auslesen der Einsatzdaten! (%s)", TAlarmart::MaueXml, document);
}

}  // namespace hw
