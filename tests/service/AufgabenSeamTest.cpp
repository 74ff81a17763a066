// The service fills what the task runners take from the context: the detached start of the
// opener of task code -6 and the unit status settings that it reloads after every connect.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/mdlserver.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

TEST(AufgabenSeam, TheStartedServiceStartsProgramsDetachedAndLendsItsSettings) {
  const TConnectionParams db = test::CreateTestDatabase("service_aufgaben");
  test::TServiceHome home(db, test::FreePort());
  asio::io_context io;
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 8, 37, 5));
  TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock);
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_EQ(&service.Kontext().EMOptionen, &service.EMOptionen);

  test::TempDir dir;
  const std::filesystem::path out = dir / "argv";
  const std::filesystem::path program = dir / "recorder";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out.string() << ".tmp' && mv '"
                         << out.string() << ".tmp' '" << out.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  service.Kontext().StartDetached(program.string(), {"https://karte.example/?a=1&b=2 x"});
  EXPECT_TRUE(test::RunUntil(io, [&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(test::FileBytes(out), "https://karte.example/?a=1&b=2 x|");
  service.ServiceStop();
}

}  // namespace
}  // namespace hw
