/*
 * Formats the channels' diagnostic time stamp in the German date and time formats and writes it to
 * the ini file, where a failed write is logged instead of thrown.
 */
#include "intake/Diagnosezeit.h"

#include <exception>
#include <string>

#include "intake/Einstellungen.h"
#include "platform/FormatSettings.h"

namespace hw {

std::string DebugTimeStamp(const TClock& clock) {
  const TFormatSettings& fs = GermanFormatSettings();
  return FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, clock.Now(), fs);
}

void WriteDebugTime(TKontext& k, std::string_view key) noexcept {
  try {
    // A failure to format or write ends here, so the calling run goes on.
    k.Ini.WriteString(einstellungen::DebugSection, key, DebugTimeStamp(k.Clock));
  } catch (const std::exception& e) {
    k.Log.Add(
        3, "Zeitstempel Debug/" + std::string(key) + " kann nicht geschrieben werden: " + e.what());
  }
}

}  // namespace hw
