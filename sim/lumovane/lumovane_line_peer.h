// The simulated LumoVane instrument on the in-memory serial line of the tests.
#pragma once

#include "sim/instrument_line_peer.h"
#include "sim/lumovane/lumovane_instrument.h"

namespace lumovanesim {

using LinePeer = simline::InstrumentLinePeer<Instrument>;

}  // namespace lumovanesim
