// Runs geowandler as a child process and turns its "%.9f %.9f" output into two numbers.
#include "coordinates/KoordinatenKonverter.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/FormatSettings.h"
#include "platform/Text.h"

namespace hw {
// Only stores the folder and the wait; whether the tool exists is checked again on every
// GetConvertedStr call, so it may appear or vanish between calls.
TQANKoordinatenKonverter::TQANKoordinatenKonverter(std::string programFolder,
                                                   std::chrono::milliseconds wartezeit)
    : sProgrammordner(std::move(programFolder)), iWartezeit(wartezeit) {}

std::string TQANKoordinatenKonverter::GetConvertedStr(std::string_view kx, std::string_view ky,
                                                      std::string_view epsgin,
                                                      std::string_view epsgout) const {
  // The tool path is rebuilt per call from the folder, e.g. folder "/opt/hw" gives
  // "/opt/hw/geowandler".
  const std::string tool = (std::filesystem::path(sProgrammordner) / "geowandler").string();
  std::error_code ec;
  // The error_code overload turns an unreadable folder into "missing" instead of a
  // filesystem_error; a directory named geowandler also counts as missing.
  if (!std::filesystem::is_regular_file(tool, ec))
    throw std::runtime_error("Anwendung geowandler nicht vorhanden.");

  // Source code first, then the two values with only their first comma changed, e.g. "4468123,5"
  // becomes "4468123.5".
  std::vector<std::string> args{std::string(epsgin), ReplaceFirst(kx, ",", "."),
                                ReplaceFirst(ky, ",", ".")};
  // With an empty target code the tool gets three arguments and picks its own target.
  if (!epsgout.empty()) args.emplace_back(epsgout);
  // Only the collected output is passed on; the tool's exit status is not looked at.
  return RunChildProcess(tool, args, iWartezeit).output;
}

void ConvertKoordinaten(const std::string& programFolder, std::string_view kx, std::string_view ky,
                        std::string_view epsgin, std::string_view epsgout, double& x, double& y,
                        std::chrono::milliseconds wartezeit) {
  // The tool writes decimal points; every '.' becomes ',' so that the German format settings read
  // them, e.g. "11.576124000 48.137154000" becomes "11,576124000 48,137154000".
  const std::string output = ReplaceAll(Trim(TQANKoordinatenKonverter(programFolder, wartezeit)
                                                 .GetConvertedStr(kx, ky, epsgin, epsgout)),
                                        ".", ",");
  // Split at the first blank only: everything after it, further blanks included, is handed to the
  // parse of y.
  const std::size_t blank = output.find(' ');
  // Without a blank nothing is assigned, so a caller's sentinel such as NaN survives and shows
  // that no pair came.
  if (blank == std::string::npos) return;
  // x is assigned before y is parsed, so a failing second part leaves x already overwritten.
  x = StrToFloat(output.substr(0, blank), GermanFormatSettings());
  y = StrToFloat(output.substr(blank + 1), GermanFormatSettings());
}

}  // namespace hw
