// The client of the geowandler tool: runs it beside the service executable for one coordinate
// pair and reads the converted pair from its output. The service's only conversion is
// Gauss-Krüger zone 4 (EPSG 31468) to WGS 84 longitude and latitude (EPSG 4326).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace hw {

// The longest the service waits for the tool (formerly 21 polls of 40 ms). The tool usually
// answers within a few milliseconds; the wait ends as soon as it has closed its output.
inline constexpr std::chrono::milliseconds kKonverterWartezeit{840};

class TQANKoordinatenKonverter {
 public:
  // `programFolder` is the folder of the running executable; the tool is the file
  // `geowandler` in it. `wartezeit` bounds the wait for the tool.
  explicit TQANKoordinatenKonverter(std::string programFolder,
                                    std::chrono::milliseconds wartezeit = kKonverterWartezeit);
  TQANKoordinatenKonverter(const TQANKoordinatenKonverter&) = delete;
  TQANKoordinatenKonverter& operator=(const TQANKoordinatenKonverter&) = delete;

  // Runs the tool with `epsgin`, `kx`, `ky` and, when not empty, `epsgout` (the first ',' of
  // `kx` and `ky` becomes '.') and returns all it wrote to standard output before it ended or
  // the waiting limit passed, unchanged; empty when nothing arrived. A tool still running after
  // the limit is killed. Throws std::runtime_error "Anwendung geowandler nicht vorhanden." when
  // the tool is missing (and starts nothing), std::system_error when it cannot be started.
  std::string GetConvertedStr(std::string_view kx, std::string_view ky, std::string_view epsgin,
                              std::string_view epsgout) const;

 private:
  std::string sProgrammordner;
  std::chrono::milliseconds iWartezeit;
};

// Converts through the tool and, when it printed a pair, overwrites `x` and `y` with it; with
// empty or single-part output both keep the caller's values. Errors of GetConvertedStr pass to
// the caller, and so does std::runtime_error for a part that is no number, in which case `x`
// may already hold the first part.
void ConvertKoordinaten(const std::string& programFolder, std::string_view kx, std::string_view ky,
                        std::string_view epsgin, std::string_view epsgout, double& x, double& y,
                        std::chrono::milliseconds wartezeit = kKonverterWartezeit);

}  // namespace hw
