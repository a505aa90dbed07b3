// The shell tests' tiny instrument.
#include "fake_instrument.h"

void FakeInstrument::OnReceive(const std::uint8_t* data, std::size_t size,
                               plat::test::LineEnd& line) {
  // Bytes are gathered until a '\r' arrives, so a command split over several writes is still
  // handled as one.
  pending_.append(reinterpret_cast<const char*>(data), size);
  std::size_t end;
  while ((end = pending_.find('\r')) != std::string::npos) {
    const std::string command = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    ++commands;
    // Silent mode still counts the command but answers nothing.
    if (!responding) continue;
    if (command == "W") {
      line.Send("OK\r");
    } else if (command == "I") {
      line.Send("ID " + model + " " + serial + "\r");
    } else if (command == "M") {
      if (lateMeasurePolls > 0) {
        // Each "M" with lateMeasurePolls set answers "N" and arms that many polls before a
        // spectrum appears.
        pollsBeforeStart = lateMeasurePolls;
        line.Send("N\r");
      } else {
        line.Send("S " + std::to_string(measureBase) + "\r");
      }
    } else if (command == "P") {
      // A poll that brings the countdown to zero starts the measurement. operatorStarted is then
      // cleared, so each start yields a single "S".
      if (pollsBeforeStart > 0 && --pollsBeforeStart == 0) operatorStarted = true;
      line.Send(operatorStarted ? "S " + std::to_string(measureBase) + "\r" : "N\r");
      operatorStarted = false;
    }
  }
}
