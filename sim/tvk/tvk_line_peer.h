// The simulated TVK instrument on the in-memory serial line of the tests.
#pragma once

#include "sim/instrument_line_peer.h"
#include "sim/tvk/tvk_instrument.h"

namespace tvksim {

using LinePeer = simline::InstrumentLinePeer<Instrument>;

}  // namespace tvksim
