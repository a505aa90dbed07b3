// A tiny line-based instrument for the shell tests: it answers the test
// family's four commands on the in-memory serial line.
//
//   "W\r" -> "OK\r"                       wake-up
//   "I\r" -> "ID <model> <serial>\r"      identification
//   "M\r" -> "S <base>\r"                 measure; slot k of the spectrum is base + k
//            or "N\r"                     not finished yet (lateMeasurePolls)
//   "P\r" -> "N\r" or "S <base>\r"        poll; S once the operator started a measurement
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/test/memory_serial.h"

class FakeInstrument : public plat::test::LinePeer {
 public:
  void OnReceive(const std::uint8_t* data, std::size_t size, plat::test::LineEnd& line) override;

  bool responding = true;  // false: silent, as if switched off
  std::string model = "TST";
  std::string serial = "4711";
  int measureBase = 10;
  bool operatorStarted = false;  // the next poll finds a measurement
  int pollsBeforeStart = 0;      // > 0: the operator starts a measurement at that poll
  int lateMeasurePolls = 0;      // > 0: "M" is not finished; that many polls later it is
  int commands = 0;              // commands answered or ignored

 private:
  std::string pending_;
};
