// The proposal record and the engine's base data: area by object and street, station order, AAO,
// understaffing with the holidays, object, and the list of pre-assigned units. The area by
// position is in Vorschlag.Geo.cpp.
#include "proposal/Vorschlag.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/Text.h"
#include "takeover/QANDatenbank.h"

namespace hw {

void TQANVorschlag::Init(const std::string& Einsatznummer) {
  *this = TQANVorschlag{};
  ENR = Einsatznummer;
}

void TQANVorschlag::AddTelegrammeStrings(const std::vector<std::string>& slTelegramme) {
  Telegramme.insert(Telegramme.end(), slTelegramme.begin(), slTelegramme.end());
}

void AddMeldung(std::vector<TMeldung>& meldungen, std::uint8_t severity, std::string text) {
  meldungen.push_back({std::move(text), severity});
}

void AddMeldungFmt(std::vector<TMeldung>& meldungen, std::uint8_t severity, std::string_view format,
                   std::initializer_list<FormatArg> args) {
  AddMeldung(meldungen, severity, Format(format, args));
}

int DaysFromEaster(LocalDateTime heute) {
  using namespace std::chrono;
  const local_days tag = floor<days>(heute);
  // Easter Sunday by the anonymous Gregorian algorithm (Meeus/Jones/Butcher).
  const int y = static_cast<int>(year_month_day(tag).year());
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25;
  const int g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
  const int monat = (h + l - 7 * m + 114) / 31, tagImMonat = (h + l - 7 * m + 114) % 31 + 1;
  const local_days ostern{year{y} / monat / tagImMonat};
  return static_cast<int>((tag - ostern).count());
}

std::int32_t LeadingInteger(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kMax + 1);  // stops growing past 32 bits
  }
  return static_cast<std::int32_t>(std::clamp(negative ? -value : value, -kMax - 1, kMax));
}

bool NenntAAOZeit(std::string_view zeiten, std::string_view aaoZeit) {
  if (aaoZeit.empty()) return false;
  const auto wortzeichen = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  for (std::size_t von = 0; von + aaoZeit.size() <= zeiten.size(); ++von) {
    const std::size_t p = PosText(aaoZeit, zeiten.substr(von));
    if (p == std::string_view::npos) return false;
    const std::size_t anfang = von + p, ende = anfang + aaoZeit.size();
    if ((anfang == 0 || !wortzeichen(zeiten[anfang - 1])) &&
        (ende == zeiten.size() || !wortzeichen(zeiten[ende]))) {
      return true;
    }
    von = anfang;
  }
  return false;
}

void TQANAlarmvorschlag::Schritt(std::vector<TMeldung>& meldungen, std::string_view fehlertext,
                                 const std::function<void()>& schritt) {
  try {
    schritt();
  } catch (const std::exception& e) {
    AddMeldung(meldungen, kMeldungFehler, std::string(fehlertext) + e.what());
  }
}

TQANVorschlag TQANAlarmvorschlag::MakeAndReturnVorschlag(const std::string& Einsatznummer) {
  MakeGrunddaten(Einsatznummer);
  AddEinsatzmittelVorschlag();
  AddAufgaben();
  if (bErweitert) CheckSonderAAO();
  LoadVordisponierte();
  return recAktuellerEinsatz;
}

TQANVorschlag TQANAlarmvorschlag::MakeAndExecVorschlag(const std::string& Einsatznummer) {
  MakeAndReturnVorschlag(Einsatznummer);
  ExcuteVorschlag(recAktuellerEinsatz);
  return recAktuellerEinsatz;
}

TQANVorschlag TQANAlarmvorschlag::DispoEMTyp(const std::string& Einsatznummer,
                                             const std::string& Typ) {
  MakeGrunddaten(Einsatznummer);
  AddEMTyp(Typ, 1, false);
  LoadVordisponierte();
  ExcuteVorschlag(recAktuellerEinsatz);
  return recAktuellerEinsatz;
}

void TQANAlarmvorschlag::MakeGrunddaten(const std::string& Einsatznummer) {
  TQANVorschlag& rec = recAktuellerEinsatz;
  rec.Init(Einsatznummer);
  Schritt(rec.Meldungen, "Fehler beim Generieren der Grunddaten: ", [&] {
    if (bErweitert) {
      LoadKoordinate();
      if (rec.Koordinate.IsValid()) {
        const std::vector<std::string> gebiete = GetAAOGebiete();
        if (!gebiete.empty()) rec.AAOGebiet = gebiete.front();
        if (gebiete.size() > 1) {
          AddMeldungFmt(rec.Meldungen, kMeldungHinweis,
                        "Für den Einsatz wurden mehrere AAO-Gebiete ermittelt, es wird das "
                        "AAO-Gebiet \"%s\" verwendet.",
                        {rec.AAOGebiet});
        }
      }
    }
    if (rec.AAOGebiet.empty()) rec.AAOGebiet = GetAAOGebietStrasse();
    rec.Wachenfolge = GetWachenfolge();
    rec.idAAO = GetVorschlagID();
    rec.iUnterbesetzt = GetUnterbesetzt();
    rec.iObjektID = GetObjektID();
    rec.bErweitert = bErweitert;
    rec.bkeinAlarm = bkeinAlarm;
  });
}

void TQANAlarmvorschlag::LoadKoordinate() {
  TKoordinate& koordinate = recAktuellerEinsatz.Koordinate;
  koordinate.Init();
  const auto rs = OpenQuery(
      k_.Database, "SELECT koordx, koordy FROM EINSAETZE WHERE einsatznummer = :enr LIMIT 1;",
      {{"enr", recAktuellerEinsatz.ENR}}, kLesen);
  // At the end of the result every column reads as NULL.
  koordinate.lon = FieldAsFloatDef(*rs, "koordx", -200);
  koordinate.lat = FieldAsFloatDef(*rs, "koordy", -200);
}

std::string TQANAlarmvorschlag::GetAAOGebietStrasse() {
  const auto rs = OpenQuery(
      k_.Database,
      "select E.Einsatznummer, s.aao_gebiet as aao_s, o.aao_gebiet as aao_o,e.hausnummer,"
      "s.hausnummer_min, s.hausnummer_max from einsaetze e left join strassen s on e.ort=s.ort "
      "and e.ortsteil=s.ortsteil and e.strasse=s.strasse left join objekte o on e.ort=o.ort and "
      "e.ortsteil=o.ortsteil and ((e.objektname = o.objekt and e.strasse=o.strasse and "
      "e.hausnummer=o.hausnummer)) where einsatznummer = :enr",
      {{"enr", recAktuellerEinsatz.ENR}}, kLesen);
  struct TZeile {
    std::string aao_s, aao_o, hausnummer, hausnummer_min, hausnummer_max;
  };
  std::vector<TZeile> zeilen;
  for (; !rs->Eof(); rs->Next()) {
    zeilen.push_back({FieldAsStringDef(*rs, "aao_s", ""), FieldAsStringDef(*rs, "aao_o", ""),
                      FieldAsStringDef(*rs, "hausnummer", ""),
                      FieldAsStringDef(*rs, "hausnummer_min", ""),
                      FieldAsStringDef(*rs, "hausnummer_max", "")});
  }
  // The object's area first, then the street's: a street split into house-number ranges has a
  // row per range, and the range of the incident's house number decides; without one the first
  // row's area stays.
  for (const TZeile& zeile : zeilen) {
    if (!zeile.aao_o.empty()) return zeile.aao_o;
  }
  if (zeilen.empty()) return "";
  if (zeilen.size() > 1) {
    const std::int32_t nummer = LeadingInteger(zeilen.front().hausnummer);
    for (const TZeile& zeile : zeilen) {
      if (LeadingInteger(zeile.hausnummer_min) <= nummer &&
          nummer <= LeadingInteger(zeile.hausnummer_max)) {
        return zeile.aao_s;
      }
    }
  }
  return zeilen.front().aao_s;
}

std::unique_ptr<TResultSet> TQANAlarmvorschlag::OpenNachGebiet(std::string_view kopf,
                                                               std::string_view gebiet,
                                                               std::string_view rest,
                                                               TParams params) {
  const std::string& aaoGebiet = recAktuellerEinsatz.AAOGebiet;
  params.Set("enr", recAktuellerEinsatz.ENR);
  std::string sql(kopf);
  if (!aaoGebiet.empty()) {
    sql += gebiet;
    params.Set("aaogebiet", LowerCase(aaoGebiet));
  }
  sql += rest;
  return OpenQuery(k_.Database, sql, params, kLesen);
}

// In both statements below (and in those of the special AAOs) a row of the incident's area wins
// over one of its district, and that over one of the whole place. A row of the district or the
// whole place must not name an area: otherwise every area of the place would match the incident as
// a whole-place row and, sorted first, give its station order and AAO to incidents elsewhere in the
// place.

std::string TQANAlarmvorschlag::GetWachenfolge() {
  const auto rs = OpenNachGebiet(
      "SELECT wachenfolge from WACHEN_FOLGE V inner join einsaetze E ON ( (V.ort = e.ort AND "
      "v.ortsteil = e.ortsteil  AND (v.aao_gebiet is null or v.aao_gebiet='')) OR (V.ort = e.ort "
      "AND (V.ortsteil IS NULL OR V.Ortsteil='') AND (v.aao_gebiet is null or v.aao_gebiet='')) ",
      "or (lower(V.aao_gebiet) = :aaogebiet) ",
      ") where e.einsatznummer = :enr order by v.aao_gebiet desc, v.ortsteil desc LIMIT 1");
  return FieldAsStringDef(*rs, "wachenfolge", "");
}

std::int32_t TQANAlarmvorschlag::GetVorschlagID() {
  const auto rs = OpenNachGebiet(
      "select V.ID, E.einsatznummer from vorschlag V left join einsaetze E ON ((V.ort = e.ort AND "
      "v.ortsteil = e.ortsteil  AND (v.aaogebiet is null or v.aaogebiet=''))  OR (V.ort = e.ort "
      "AND (V.ortsteil IS NULL OR V.Ortsteil='') AND (v.aaogebiet is null or v.aaogebiet=''))",
      " or (lower(v.aaogebiet)=:aaogebiet)",
      ") AND v.eart = e.einsatzart AND v.stichwort = e.stichwort where einsatznummer = :enr "
      "order by v.aaogebiet desc, v.ortsteil desc, v.ort LIMIT 1;");
  return FieldAsIntegerDef(*rs, "ID", -1);
}

std::int32_t TQANAlarmvorschlag::GetObjektID() {
  const auto rs = OpenQuery(k_.Database,
                            "select id from objekte o inner join einsaetze e on "
                            "o.objekt=e.objektname and o.strasse=e.strasse and "
                            "o.hausnummer=e.hausnummer and o.ort=e.ort where e.einsatznummer=:enr",
                            {{"enr", recAktuellerEinsatz.ENR}}, kLesen);
  return rs->Eof() ? -1 : rs->Field(0).AsInteger();
}

std::int32_t TQANAlarmvorschlag::GetUnterbesetzt() {
  const LocalDateTime jetzt = k_.Clock.Now();
  const int wochentag = ToCivil(jetzt).weekday;
  if (wochentag == 0 || wochentag == 6) return 2;
  const auto tageszeit = jetzt - std::chrono::floor<std::chrono::days>(jetzt);
  if (tageszeit <= tStartUnterbesetzt || tageszeit >= tEndeUnterbesetzt) return 2;
  return IsFeiertag(jetzt) ? 2 : 1;
}

bool TQANAlarmvorschlag::IsFeiertag(LocalDateTime heute) {
  // Day and month come from the same clock as the Easter offset (not from the database server's
  // date), so that both kinds of holiday are judged on the same day.
  const CivilDateTime datum = ToCivil(heute);
  try {
    return !OpenQuery(
                k_.Database,
                "SELECT FEIERTAG FROM FEIERTAGE WHERE (DAYSFROMEASTER=:ostern) OR "
                "(IDAY=:tag AND IMONTH = :monat)",
                {{"ostern", DaysFromEaster(heute)}, {"tag", datum.day}, {"monat", datum.month}},
                kLesen)
                ->Eof();
  } catch (const std::exception& e) {
    // Counts as a working day; the proposal goes on.
    k_.Log.Add(3, "Feiertage konnten nicht gelesen werden: %s", {e.what()});
    return false;
  }
}

void TQANAlarmvorschlag::LoadVordisponierte() {
  std::vector<TEinsatzmittelVorschlag>& einsatzmittel = recAktuellerEinsatz.Einsatzmittel;
  einsatzmittel.clear();
  // In call-sign order, so that the units' history rows and telegrams follow one fixed order.
  const auto rs = OpenQuery(k_.Database,
                            "SELECT rufname FROM Einsatzmittel WHERE (vordisponiert = :enr) AND "
                            "((einsatz IS NULL) OR (einsatz = '')) ORDER BY rufname;",
                            {{"enr", recAktuellerEinsatz.ENR}}, kLesen);
  for (; !rs->Eof(); rs->Next()) einsatzmittel.push_back({FieldAsStringDef(*rs, "rufname", "")});
}

}  // namespace hw
