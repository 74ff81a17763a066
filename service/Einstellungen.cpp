// The table of every known key of halvoranwache.ini.
#include "service/Einstellungen.h"

#include <span>

#include "coordinates/Einstellungen.h"
#include "evaluation/Einstellungen.h"
#include "intake/Einstellungen.h"
#include "takeover/Einstellungen.h"

namespace hw {
namespace {

// Only the keys the service host owns; the life-sign name is a bare string_view, not a TIniKey,
// and is not listed.
constexpr TIniKey kServiceKeys[] = {
    einstellungen::DatabaseName,  einstellungen::DatabaseHostname, einstellungen::DatabasePort,
    einstellungen::DatabaseUser,  einstellungen::DatabasePasswort, einstellungen::DatabaseSslCa,
    einstellungen::QanServerHost, einstellungen::QanServerPort,
};

}  // namespace

// Joins the parts' tables in a fixed order: service, intake, evaluation, takeover, coordinates.
// Nothing is deduplicated, so each key must be owned by one part only.
std::vector<TIniKey> KnownIniKeys() {
  std::vector<TIniKey> keys;
  for (const std::span<const TIniKey> part :
       {std::span<const TIniKey>(kServiceKeys),
        std::span<const TIniKey>(einstellungen::kIntakeKeys),
        std::span<const TIniKey>(einstellungen::kEvaluationKeys),
        std::span<const TIniKey>(einstellungen::kTakeoverKeys),
        std::span<const TIniKey>(einstellungen::kCoordinatesKeys)}) {
    keys.insert(keys.end(), part.begin(), part.end());
  }
  return keys;
}

// The values are passed by position (name, host, user, password, port, CA), so their order must
// match TConnectionParams.
TConnectionParams DatabaseParams(const TIniFile& ini) {
  namespace e = einstellungen;
  return {Read(ini, e::DatabaseName), Read(ini, e::DatabaseHostname),
          Read(ini, e::DatabaseUser), Read(ini, e::DatabasePasswort),
          Read(ini, e::DatabasePort), Read(ini, e::DatabaseSslCa)};
}

}  // namespace hw
