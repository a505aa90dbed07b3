// The simulated Halvane instrument on the in-memory serial line of the tests.
#pragma once

#include "platform/test/memory_serial.h"
#include "sim/halvane/halvane_instrument.h"

namespace halvanesim {

class LinePeer : public plat::test::LinePeer {
 public:
  explicit LinePeer(Instrument& instrument) : instrument_(instrument) {}

  void OnReceive(const std::uint8_t* data, std::size_t size, plat::test::LineEnd& line) override {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const Reply& reply : instrument_.Receive(bytes)) line.Send(reply.bytes, reply.delayMs);
  }

 private:
  Instrument& instrument_;
};

}  // namespace halvanesim
