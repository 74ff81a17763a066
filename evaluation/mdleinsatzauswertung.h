// The alarm boundary: every intake channel hands its text to one of these three entry points,
// which evaluate it with the rule files of the program folder, create or update the incident and
// start the follow-up actions. They catch every error and log it in German, so a channel never
// has to; the result is the incident number, or the empty text when no incident was created or
// updated (the channels ignore it).
#pragma once

#include <string>
#include <string_view>

#include "evaluation/Alarmart.h"
#include "evaluation/Spalten.h"
#include "evaluation/Textauswertung.h"
#include "takeover/Kontext.h"

namespace hw {

// A free alarm text (mail body, alarm file): replace.txt, tags.txt, festtexte.txt. A failure
// outside the replacement and rule steps (the column metadata, anything unexpected) is logged at
// level 0 as "Fehler beim Auslesen der Einsatzdaten! (<message>)".
std::string EvaluateAlarmText(TKontext& k, std::string_view text);

// A pager or SDS text: the [POCSAG] conversions, replace.txt, pocsag_tags.txt,
// pocsag_festtexte.txt. Failures as above, logged as "Fehler bei POCSAG/SDS-Auswertung!
// (<message>)".
std::string EvaluatePocsagText(TKontext& k, std::string_view text);

// An XML alarm document: ReadMaueXml, festtexte.txt over the document, no replacement. Failures
// as for EvaluateAlarmText.
std::string EvaluateMaueXml(TKontext& k, std::string_view document);

// The rule steps of an alarm of kind `art`, as its entry point runs them against `spalten`, the
// column metadata of EINSAETZE read for this alarm; the replacement and rule steps log their
// failures and go on (WerteAlarmtextAus, WertePocsagtextAus, WerteMaueXmlAus). With
// `kopieSpeichern` false the replaced text is not saved in "old", so nothing is written. Throws
// what the steps do not handle themselves.
TAuswertung Auswerten(TKontext& k, const TSpalten& spalten, TAlarmart art, std::string_view text,
                      bool kopieSpeichern = true);

}  // namespace hw
