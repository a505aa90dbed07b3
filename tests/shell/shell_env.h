// What every shell test runs in: a scratch current directory and a driver
// context of in-memory serial ports, virtual time, the scripted operator and
// the test family's built-in texts; and, for the connect-loop and export
// tests, the test family on a fake instrument at "COM1".
#pragma once

#include "core/context.h"
#include "core/localisation.h"
#include "fake_instrument.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "support/scratch_dir.h"
#include "test_family.h"

struct ShellEnv {
  test_support::ScratchDir dir;
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::ScriptedUi ui;
  Localisation texts{TestBuiltInStrings()};
  DriverContext context{serial, ui, clock, texts};
};

struct FamilyOnComOne : ShellEnv {
  // Boxes with only OK are answered, so a test scripts just the choices.
  FamilyOnComOne() : line(&serial.AddPort(u"COM1", &instrument)) { ui.AnswerOkBoxes(true); }

  FakeInstrument instrument;
  plat::test::LineEnd* line;
  CTestFamily family{context, TestDefaults()};
};
