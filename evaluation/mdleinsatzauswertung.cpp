// The three alarm entry points: the column metadata is open only while the rules run, incident
// creation gets the field list, and the follow-up actions go through the context's seam.
#include "evaluation/mdleinsatzauswertung.h"

#include <exception>

#include "evaluation/Spalten.h"
#include "evaluation/Textauswertung.h"
#include "takeover/mdleinsatzuebernahme.h"

namespace hw {
namespace {

// Runs one alarm: `auswerten` turns the text into a field list with the rules, then the incident
// is created and the follow-up actions start. Any error ends the alarm with `fehler` at level 0.
template <typename Auswerten>
std::string Alarm(TKontext& k, std::string_view fehler, Auswerten&& auswerten) {
  try {
    TAuswertung a;
    {
      const TSpalten spalten(k.Database);
      a = auswerten(TRegelumgebung{k.ProgramFolder, k.Ini, spalten, k.Clock, k.Log, k.RuleFiles});
    }
    const TEinsatzErgebnis einsatz = CreateEinsatz(k, a.Feldliste);
    if (einsatz.Einsatznummer.empty()) return {};
    if (k.Folgeaktionen) {
      k.Folgeaktionen(einsatz.Einsatznummer, a.Text, einsatz.Neu);
    } else {
      k.Log.Add(5, "Keine Folgeaktionen angebunden: Einsatz <" + einsatz.Einsatznummer +
                       "> bleibt ohne Disposition, Aufgaben und Vorschlag.");
    }
    return einsatz.Einsatznummer;
  } catch (const std::exception& e) {
    k.Log.Add(0, fehler, {std::string_view(e.what())});
  } catch (...) {
    k.Log.Add(0, fehler, {"unbekannter Fehler"});
  }
  return {};
}

}  // namespace

std::string EvaluateAlarmText(TKontext& k, std::string_view text) {
  return Alarm(k, "Fehler beim Auslesen der Einsatzdaten! (%s)",
               [&](const TRegelumgebung& u) { return WerteAlarmtextAus(text, u); });
}

std::string EvaluatePocsagText(TKontext& k, std::string_view text) {
  return Alarm(k, "Fehler bei POCSAG/SDS-Auswertung! (%s)",
               [&](const TRegelumgebung& u) { return WertePocsagtextAus(text, u); });
}

std::string EvaluateMaueXml(TKontext& k, std::string_view document) {
  return Alarm(k, "Fehler beim Auslesen der Einsatzdaten! (%s)", [&](const TRegelumgebung& u) {
    return WerteMaueXmlAus(document, EnrFieldName(k.Ini), u);
  });
}

}  // namespace hw
