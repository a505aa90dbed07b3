// What a driver's objects reach the outside through: the serial devices, the
// operator, the clock and the library's texts. The deliverable builds one from
// the platform's own services; tests build theirs from the test backends.
#pragma once

namespace plat {
class SerialSystem;
class Ui;
class Clock;
}  // namespace plat

class Localisation;
class WireTrace;

struct DriverContext {
  plat::SerialSystem& serial;
  plat::Ui& ui;
  plat::Clock& clock;
  Localisation& texts;
  // The deliverable's wire trace; none in most tests.
  WireTrace* trace = nullptr;
  // Set while an export that talks to the instrument or shows windows runs.
  bool busy = false;
};
