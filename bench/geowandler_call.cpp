// One coordinate conversion as the service runs it: a child process started with posix_spawn,
// its output read through a pipe. Compares geowandler with PROJ's cs2cs doing the same work
// (the same point, ellipsoid, datum shift and projection, given as an explicit definition) and
// prints the median time of one call of each and the time of starting a static program that does
// nothing the same way, the floor that process creation sets on this machine, with the ratios. The
// calls take turns, so that a change in the machine's load hits all of them alike. Also prints the
// time of the conversion itself, inside one process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/Geowandler.h"
#include "platform/ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 300;

struct TCall {
  std::string program;
  std::vector<std::string> args;
  bool answers;  // prints something
  std::vector<double> micros;
};

void Time(TCall& call) {
  const auto start = Clock::now();
  const hw::TChildRun run = hw::RunChildProcess(call.program, call.args, std::chrono::seconds(10));
  call.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  if (call.answers && run.output.empty()) {
    std::fprintf(stderr, "%s gave no output\n", call.program.c_str());
    std::exit(1);
  }
}

// Average time of the conversion and formatting alone, without a process around them.
double InProcessMicroseconds() {
  constexpr int kCalls = 100000;
  const std::vector<std::string_view> args{"31468", "4500000", "5600000", "4326"};
  std::size_t printed = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) printed += hw::RunGeowandler(args).output.size();
  const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (printed == 0) std::exit(1);
  return total / kCalls;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::filesystem::path pointFile =
      std::filesystem::temp_directory_path() / "geowandler_bench_point.txt";
  std::ofstream(pointFile) << "4500000 5600000\n";

  TCall tool{HW_GEOWANDLER, {"31468", "4500000", "5600000", "4326"}, true, {}};
  TCall proj{"/usr/bin/cs2cs",
             {"-f", "%.9f",
              "+proj=tmerc +lat_0=0 +lon_0=12 +k=1 +x_0=4500000 +y_0=0 +a=6377397.155 "
              "+rf=299.1528128 +towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 +type=crs",
              "+to", "+proj=longlat +a=6378137 +rf=298.257223563 +towgs84=0,0,0 +type=crs",
              pointFile.string()},
             true,
             {}};
  TCall floor{HW_EMPTY, {}, false, {}};
  for (int i = 0; i < kRuns; ++i) {
    Time(tool);
    Time(proj);
    Time(floor);
  }
  std::filesystem::remove(pointFile);

  const double t = Median(tool.micros), p = Median(proj.micros), f = Median(floor.micros);
  std::printf("one call, 31468 -> 4326, median of %d:\n", kRuns);
  std::printf("  geowandler  %9.0f us\n", t);
  std::printf("  cs2cs       %9.0f us\n", p);
  std::printf("  empty       %9.0f us  (a static program that does nothing: process start alone)\n",
              f);
  std::printf("  cs2cs / geowandler: %.1f   geowandler / empty: %.2f   cs2cs / empty: %.1f\n",
              p / t, t / f, p / f);
  std::printf("conversion alone, in one process: %.2f us\n", InProcessMicroseconds());
  return 0;
}
