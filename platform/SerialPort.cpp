// The serial port over asio::serial_port; the modem lines through ioctl on its descriptor.
#include "platform/SerialPort.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "platform/Text.h"

namespace hw {
namespace {

constexpr std::size_t kReadBuffer = 4096;

}  // namespace

std::filesystem::path SerialDevicePath(std::string_view name, const std::filesystem::path& folder) {
  if (name.size() > 3 && StartsText("COM", name)) {
    const std::string_view digits = name.substr(3);
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc() && end == digits.data() + digits.size() && number >= 1) {
      return "/dev/ttyS" + std::to_string(number - 1);
    }
  }
  const std::filesystem::path path(name);
  return path.is_relative() ? folder / path : path;
}

TSerialPort::TSerialPort(asio::io_context& io) : port_(io), readBuffer_(kReadBuffer) {}

TSerialPort::~TSerialPort() {
  *alive_ = false;
}

void TSerialPort::Open(const std::filesystem::path& device, unsigned baud) {
  Close();
  std::error_code ec;
  const auto check = [&](const char* step) {
    if (!ec) return;
    Close();
    throw std::runtime_error(device.string() + ": " + step + ec.message());
  };
  port_.open(device.string(), ec);
  check("");
  port_.set_option(asio::serial_port::baud_rate(baud), ec);
  check("Baudrate: ");
  port_.set_option(asio::serial_port::character_size(8), ec);
  check("8 Datenbits: ");
  port_.set_option(asio::serial_port::parity(asio::serial_port::parity::none), ec);
  check("keine Parität: ");
  port_.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), ec);
  check("1 Stoppbit: ");
  port_.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), ec);
  check("keine Flusssteuerung: ");
  ec = SetModemLines();
  check("DTR an, RTS aus: ");
  StartRead();
}

// DTR on, RTS off. Pseudo-terminals and other devices without modem control lines refuse these
// requests (ENOTTY, some drivers EINVAL); such a device has no lines to set, so that is no error.
std::error_code TSerialPort::SetModemLines() {
  const int fd = port_.native_handle();
  for (const auto& [request, bits] :
       {std::pair{TIOCMBIS, TIOCM_DTR}, std::pair{TIOCMBIC, TIOCM_RTS}}) {
    if (ioctl(fd, request, &bits) != 0 && errno != ENOTTY && errno != EINVAL) {
      return std::error_code(errno, std::system_category());
    }
  }
  return {};
}

void TSerialPort::Close() {
  ++opening_;
  std::error_code ignored;
  port_.close(ignored);
}

void TSerialPort::StartRead() {
  port_.async_read_some(asio::buffer(readBuffer_), [this, alive = alive_, opening = opening_](
                                                       const std::error_code& ec, std::size_t n) {
    if (!*alive || opening != opening_) return;
    if (ec) {
      Close();
      if (events_.OnError) events_.OnError(ec);
      return;
    }
    // The next read may fill the buffer at once, so the event gets its own copy.
    const std::string bytes(readBuffer_.data(), n);
    StartRead();
    if (events_.OnRead) events_.OnRead(bytes);
  });
}

}  // namespace hw
