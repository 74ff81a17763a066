// Argument order, look-ups and the failure rules of the geowandler command line.
#include "converter/Geowandler.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "converter/Arguments.h"
#include "converter/Conversion.h"
#include "converter/Registry.h"

namespace hw {
namespace {

constexpr std::int64_t kWgs84Geographic = 4326;

std::string UnknownCode(std::int64_t code) {
  return "geowandler: EPSG-Code " + std::to_string(code) + " unbekannt\n";
}

}  // namespace

TGeowandlerResult RunGeowandler(std::span<const std::string_view> args) {
  if (args.size() < 3) return {"", "Aufruf: geowandler EPSG-Quelle X Y [EPSG-Ziel]\n"};

  std::int64_t sourceCode = 0, targetCode = kWgs84Geographic;
  TPair in;
  if (!ParseEpsgCode(args[0], sourceCode) || !ParseCoordinate(args[1], in.first) ||
      !ParseCoordinate(args[2], in.second))
    return {};
  const std::optional<TReferenceSystem> source = FindReferenceSystem(sourceCode);
  if (!source) return {"", UnknownCode(sourceCode)};
  if (args.size() == 4 && !ParseEpsgCode(args[3], targetCode)) return {};
  const std::optional<TReferenceSystem> target = FindReferenceSystem(targetCode);
  if (!target) return {"", UnknownCode(targetCode)};

  const TPair out = ConvertPair(*source, in, *target);
  // A pair of "nan" or "inf" is no coordinate; the caller must see a failure, not parse junk.
  if (!std::isfinite(out.first) || !std::isfinite(out.second))
    return {"", "geowandler: Punkt nicht umrechenbar\n"};
  return {FormatPair(out), ""};
}

}  // namespace hw
