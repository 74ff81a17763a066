#include "intake/Diagnosezeit.h"

#include <exception>
#include <string>

#include "intake/Einstellungen.h"
#include "platform/FormatSettings.h"

namespace hw {

void WriteDebugTime(TKontext& k, std::string_view key) noexcept {
  try {
    const TFormatSettings& fs = GermanFormatSettings();
    k.Ini.WriteString(
        einstellungen::DebugSection, key,
        FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, k.Clock.Now(), fs));
  } catch (const std::exception& e) {
    k.Log.Add(
        3, "Zeitstempel Debug/" + std::string(key) + " kann nicht geschrieben werden: " + e.what());
  }
}

}  // namespace hw
