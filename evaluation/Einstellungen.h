// The keys of halvoranwache.ini that the alarm evaluation reads, each at the moment it is used.
#pragma once

#include "platform/IniKeys.h"

namespace hw::einstellungen {

// Decoding and field separator of pager and SDS texts.
inline constexpr IniBool PocsagUtf8{"POCSAG", "UTF8", false};
inline constexpr IniBool PocsagAnsi{"POCSAG", "ANSI", false};
inline constexpr IniText PocsagTrennzeichen{"POCSAG", "Trennzeichen", "*"};

// Incident columns of three fields of the XML alarm format.
inline constexpr IniText MaueMeldebild{"MAÜ", "Meldebild", "SCHLAGWORT"};
inline constexpr IniText MaueBemerkungEinsatzort{"MAÜ", "BemerkungEinsatzort", "BEMERKUNG"};
inline constexpr IniText MaueBemerkungEinsatzanlass{"MAÜ", "BemerkungEinsatzanlass", "MELDUNG"};

inline constexpr TIniKey kEvaluationKeys[] = {
    PocsagUtf8,
    PocsagAnsi,
    PocsagTrennzeichen,
    MaueMeldebild,
    MaueBemerkungEinsatzort,
    MaueBemerkungEinsatzanlass,
};

}  // namespace hw::einstellungen
