// The serial alarm channel: the port `ComPort` and the timer `comtimer`. Characters are collected
// in `ComStr` until none has arrived for the pause of `comtimer` (800 ms); the collected text is
// then one alarm. With POCSAG/Read_Doppelpunkt set, only what follows the first colon counts. An
// alarm equal to the one handed on before it is ignored, however long ago that was; any other is
// handed to the evaluation the channel was given. NUL characters are dropped as they arrive, and
// `ComStr` is bounded: a device that never pauses gets its text handed on at the bound.
#pragma once

#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "intake/EvaluatePocsag.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"
#include "takeover/Kontext.h"

namespace hw {

class TComPortChannel {
 public:
  static constexpr std::size_t kMaxComStr = 64 * 1024;

  // `io` and `k` must outlive the channel. `pause` is the interval of `comtimer`.
  TComPortChannel(asio::io_context& io, TKontext& k, TEvaluatePocsag evaluate,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(800));
  TComPortChannel(const TComPortChannel&) = delete;
  TComPortChannel& operator=(const TComPortChannel&) = delete;

  // Opens the port `name` ("COMn" or a device path, see SerialDevicePath) at 9600 baud and starts
  // receiving. Throws std::runtime_error naming the device and the reason.
  void Open(const std::string& name);
  // Closes the port if it is open. Characters still waiting for the pause are not handed on any
  // more; a log line shows them.
  void Close();
  bool IsOpen() const { return port_.IsOpen(); }

 private:
  void ComPortRxChar(std::string_view bytes);
  void ComPortError(const std::error_code& ec);
  void comtimerTimer();

  TKontext& k_;
  TEvaluatePocsag evaluate_;
  TSerialPort port_;
  TTimer comtimer;
  std::string ComStr;       // received since the last alarm was handed on, as received
  std::string last_comstr;  // the last alarm handed on
};

}  // namespace hw
