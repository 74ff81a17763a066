// A serial port on the service's event loop, read continuously: 9600 baud unless told otherwise,
// 8 data bits, no parity, 1 stop bit, no hardware or software flow control, raw bytes, DTR on and
// RTS off. Every chunk the device delivers arrives as one read event. Every completion handler
// first checks that the port still exists and that it belongs to the current opening, so a Close
// silences what the old opening had under way.
#pragma once

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace hw {

// The device behind a port name: "COMn" (any letter case, n from 1) is /dev/ttyS(n-1); any other
// name is a device path, a relative one taken relative to `folder`.
std::filesystem::path SerialDevicePath(std::string_view name, const std::filesystem::path& folder);

struct TSerialEvents {
  std::function<void(std::string_view bytes)> OnRead;  // one read event's bytes
  // Reading failed or the device went away (end of file counts); the port is closed already.
  std::function<void(const std::error_code&)> OnError;
};

class TSerialPort {
 public:
  // `io` must outlive the port.
  explicit TSerialPort(asio::io_context& io);
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  void SetEvents(TSerialEvents events) { events_ = std::move(events); }

  // Opens `device` with the settings above and starts reading; an open port is closed first.
  // Throws std::runtime_error naming the device and the system's reason; the port is then closed.
  void Open(const std::filesystem::path& device, unsigned baud = 9600);
  void Close();
  bool IsOpen() const { return port_.is_open(); }

 private:
  std::error_code SetModemLines();
  void StartRead();

  asio::serial_port port_;
  TSerialEvents events_;
  std::vector<char> readBuffer_;
  std::uint64_t opening_ = 0;  // changes with every Open and Close
  // Cleared by the destructor; completions that run after it must not touch the port.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hw
