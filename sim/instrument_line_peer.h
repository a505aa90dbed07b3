// A simulated instrument on the in-memory serial line of the tests: the bytes
// of each host write go to the instrument, and its replies come back with
// their delays. Any instrument with Receive(bytes) -> replies {bytes, delayMs}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/test/memory_serial.h"

namespace simline {

template <class Instrument>
class InstrumentLinePeer : public plat::test::LinePeer {
 public:
  explicit InstrumentLinePeer(Instrument& instrument) : instrument_(instrument) {}

  void OnReceive(const std::uint8_t* data, std::size_t size, plat::test::LineEnd& line) override {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& reply : instrument_.Receive(bytes)) line.Send(reply.bytes, reply.delayMs);
  }

 private:
  Instrument& instrument_;
};

}  // namespace simline
