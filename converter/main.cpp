// geowandler: converts one coordinate pair between two EPSG reference systems and prints it.
//   geowandler SOURCE-EPSG X Y [TARGET-EPSG]
// Exit status 0 always; an empty standard output means that there is no result.
#include <cstdio>
#include <string_view>
#include <vector>

#include "converter/Geowandler.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const hw::TGeowandlerResult result = hw::RunGeowandler(args);
  std::fwrite(result.output.data(), 1, result.output.size(), stdout);
  std::fwrite(result.message.data(), 1, result.message.size(), stderr);
  return 0;
}
