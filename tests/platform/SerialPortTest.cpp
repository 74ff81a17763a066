// Port names of the serial port.
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(SerialPort, PortNamesMapToDevices) {
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM10", "/dev/ttyS9"},
      {"com2", "/dev/ttyS1"},
      {"COM01", "/dev/ttyS0"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM0", "/opt/qan/COM0"},  // no such port number: a device path like any other
      {"COM", "/opt/qan/COM"},
      {"COM1a", "/opt/qan/COM1a"},
      {"COM-1", "/opt/qan/COM-1"},
      {"COM99999999999", "/opt/qan/COM99999999999"},
      {"serial/pty", "/opt/qan/serial/pty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SerialDevicePath(c.name, "/opt/qan"), c.device) << c.name;
  }
}

}  // namespace
}  // namespace hw
