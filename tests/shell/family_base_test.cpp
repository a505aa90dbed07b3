// The members and shared operations every family gets from the family base:
// the spectrum hand-over, the poll frame, saving, and closing at destruction.
#include "core/family_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/localisation.h"
#include "core/text.h"
#include "fake_instrument.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "shell_env.h"
#include "test_family.h"

namespace {

// The smallest family: its poll step is whatever the test says.
class PollFamily : public FamilyBase<TestSettings> {
 public:
  using FamilyBase::FamilyBase;
  template <class Step>
  bool IsDataAvailable(Step&& step) {
    // Exposes the base's Poll with whatever step the test passes, so the poll frame can be checked
    // without an instrument.
    return Poll(std::forward<Step>(step));
  }
};

class FamilyBaseTest : public ::testing::Test, protected ShellEnv {
 protected:
  PollFamily family{context, u"TESTDRV", TestDefaults(u"COM1")};
};

TEST_F(FamilyBaseTest, StartsWithZeroSpectrumClearFlagsClosedPortAndTheDefaults) {
  // A new family has all-zero results, clear flags, a closed port and the settings passed in.
  EXPECT_TRUE(
      std::all_of(family.results.begin(), family.results.end(), [](float v) { return v == 0.0f; }));
  EXPECT_FALSE(family.dataAvailable);
  EXPECT_FALSE(family.pollBusy);
  EXPECT_FALSE(family.port.IsOpen());
  EXPECT_EQ(std::u16string(family.settings.port.portName), u"COM1");
  EXPECT_EQ(family.baseName, u"TESTDRV");
}

TEST_F(FamilyBaseTest, GetReflectancesHandsTheSpectrumOverOnceRowZeroFirst) {
  for (std::size_t i = 0; i < kSpectrumSlots; ++i) family.results[i] = static_cast<float>(i) + 0.5f;
  family.dataAvailable = true;

  // One slot more than kSpectrumSlots, filled with -7, shows whether the copy writes past the
  // spectrum.
  float buffer[kSpectrumSlots + 1];
  std::fill(std::begin(buffer), std::end(buffer), -7.0f);
  ASSERT_TRUE(family.GetReflectances(buffer));
  for (std::size_t i = 0; i < kSpectrumSlots; ++i) EXPECT_EQ(buffer[i], i + 0.5f) << i;
  EXPECT_EQ(buffer[kSpectrumSlots], -7.0f) << "wrote past 90 floats";
  // The hand-over clears dataAvailable, so a second call returns false and leaves the buffer
  // untouched.
  EXPECT_FALSE(family.dataAvailable);

  float again[kSpectrumSlots];
  std::fill(std::begin(again), std::end(again), -7.0f);
  EXPECT_FALSE(family.GetReflectances(again));
  EXPECT_TRUE(std::all_of(std::begin(again), std::end(again), [](float v) { return v == -7.0f; }));
}

TEST_F(FamilyBaseTest, GetReflectancesIntoNoBufferKeepsTheSpectrumWaiting) {
  family.dataAvailable = true;
  // A null buffer returns false and keeps the spectrum waiting for a real one.
  EXPECT_FALSE(family.GetReflectances(nullptr));
  EXPECT_TRUE(family.dataAvailable);
}

TEST_F(FamilyBaseTest, PollReturnsAWaitingSpectrumWithoutRunningTheStep) {
  // A waiting spectrum is reported at once without running the step.
  family.dataAvailable = true;
  int steps = 0;
  EXPECT_TRUE(family.IsDataAvailable([&] { ++steps; }));
  EXPECT_EQ(steps, 0);
}

TEST_F(FamilyBaseTest, NestedPollReturnsFalseWithoutRunningTheStep) {
  int outer = 0, inner = 0;
  bool nested = true;
  // While the outer step runs, pollBusy is set, so the inner poll returns false without its step;
  // the outer poll then returns the dataAvailable its step set.
  const bool result = family.IsDataAvailable([&] {
    ++outer;
    EXPECT_TRUE(family.pollBusy);
    nested = family.IsDataAvailable([&] { ++inner; });
    family.dataAvailable = true;
  });
  EXPECT_TRUE(result) << "the outer poll returns dataAvailable after its step";
  EXPECT_FALSE(nested);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 0);
  EXPECT_FALSE(family.pollBusy);
}

TEST_F(FamilyBaseTest, PollClearsBusyWhenTheStepThrows) {
  // pollBusy is cleared even when the step throws, so a later poll runs its step again instead of
  // being refused.
  EXPECT_THROW(family.IsDataAvailable([] { throw std::runtime_error("line gone"); }),
               std::runtime_error);
  EXPECT_FALSE(family.pollBusy);
  int steps = 0;
  EXPECT_FALSE(family.IsDataAvailable([&] { ++steps; }));
  EXPECT_EQ(steps, 1) << "a later poll runs again";
}

TEST_F(FamilyBaseTest, SaveSettingsWritesTheRecordUnderTheBaseName) {
  text::CopyToField(u"12345", family.settings.serialNumber, 50);
  family.settings.measurements = 42;
  // The record is written to the base name plus ".CAL" and reads back with port, serial number and
  // measurements unchanged.
  ASSERT_TRUE(family.SaveSettings());
  ASSERT_TRUE(dir.Has("TESTDRV.CAL"));

  TestSettings loaded{};
  ASSERT_TRUE(LoadFromFile(loaded, u"TESTDRV"));
  EXPECT_EQ(std::u16string(loaded.port.portName), u"COM1");
  EXPECT_EQ(std::u16string(loaded.serialNumber), u"12345");
  EXPECT_EQ(loaded.measurements, 42);
}

TEST_F(FamilyBaseTest, SaveSettingsReportsAFileThatCannotBeWritten) {
  // A directory in the settings file's place cannot be opened as a file, even by root.
  std::filesystem::create_directory(dir.Path() / "TESTDRV.CAL");
  EXPECT_FALSE(family.SaveSettings());
}

TEST_F(FamilyBaseTest, DestructionClosesAnOpenPortWithoutSaving) {
  FakeInstrument instrument;
  plat::test::LineEnd& line = serial.AddPort(u"COM1", &instrument);
  {
    // The local family opens COM1 itself and is destroyed at the end of this block.
    PollFamily local(context, u"TESTDRV", TestDefaults(u"COM1"));
    ASSERT_TRUE(local.port.Open(local.settings.port));
    EXPECT_TRUE(line.IsOpen());
  }
  // Destruction closes the port exactly once and writes no settings file.
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.Closes(), 1);
  EXPECT_FALSE(dir.Has("TESTDRV.CAL"));
}

}  // namespace
