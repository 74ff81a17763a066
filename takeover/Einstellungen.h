// The keys of halvoranwache.ini that the incident takeover and its follow-up actions read, each
// at the moment it is used.
#pragma once

#include "platform/IniKeys.h"

namespace hw::einstellungen {

// Each entry gives an ini section, a key within it and a value of the entry's type;
// Folgeaktionen.cpp reads such entries through Read(k.Ini, key), and an IniText entry yields text
// that the caller joins into a telegram.
inline constexpr IniBool BmaAktiv{"BMA", "Aktiv", false};
inline constexpr IniBool CheckdoppeltIgnore{"Checkdoppelt", "Ignore", false};
inline constexpr IniBool CompleteStichwortByEinsatzartStichwort{"CompleteStichwort",
                                                                "ByEinsatzartStichwort", true};
inline constexpr IniBool CompleteStichwortByStichwortKlartext{"CompleteStichwort",
                                                              "ByStichwortKlartext", true};
inline constexpr IniBool CheckHausnummerAktiv{"CheckHausnummer", "Aktiv", false};
inline constexpr IniBool KonvertGkAktiv{"KonvertGK", "Aktiv", false};
// An IniText entry, unlike the IniBool entries around it, whose value is the text
// "interne_nummer".
inline constexpr IniText EnrLeitstelleDbField{"ENR_Leitstelle", "DB-Field", "interne_nummer"};
// VorschlagAndStartAufgaben runs RunVorschlag only when Aktiv holds, writes the EINSATZANZEIGE
// option and sends "UPDATE|ANZEIGE" when Monitor holds, and sends "EINSATZ|LOAD|" + number + "|" +
// Platz when Load holds.
inline constexpr IniBool VorschlagAktiv{"Vorschlag", "Aktiv", true};
inline constexpr IniBool VorschlagMonitor{"Vorschlag", "Monitor", true};
inline constexpr IniBool VorschlagLoad{"Vorschlag", "Load", true};
inline constexpr IniText VorschlagPlatz{"Vorschlag", "Platz", ""};

// Gathers all eleven keys declared above into one TIniKey array; a key added above but not listed
// here is missing from it.
inline constexpr TIniKey kTakeoverKeys[] = {
    BmaAktiv,
    CheckdoppeltIgnore,
    CompleteStichwortByEinsatzartStichwort,
    CompleteStichwortByStichwortKlartext,
    CheckHausnummerAktiv,
    KonvertGkAktiv,
    EnrLeitstelleDbField,
    VorschlagAktiv,
    VorschlagMonitor,
    VorschlagLoad,
    VorschlagPlatz,
};

}  // namespace hw::einstellungen
