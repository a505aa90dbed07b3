// Fuzz target for the Halvane line readers: every reader over any reply or
// line, bounded by its length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "halvane/halvane_protocol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The driver keeps at most this many reply bytes; longer inputs are cut the same way.
  const std::size_t kept = size < halvane::kReplyCapacity ? size : halvane::kReplyCapacity;
  // A private copy of exactly the reply's bytes, so a read past the end is caught.
  const std::string copy(reinterpret_cast<const char*>(data), kept);
  const std::string_view reply(copy);

  (void)halvane::IsComplete(reply);
  const std::string_view status = halvane::FirstLine(reply);
  const std::string_view hardware = halvane::AfterFirstLine(reply);
  Check(status.size() + hardware.size() <= reply.size());
  for (std::size_t p = 0; p < 40; ++p) (void)halvane::At(status, p), (void)halvane::At(hardware, p);

  const int configurations = halvane::Configurations(hardware);
  Check(configurations >= 0 && configurations <= 9);
  const halvane::ReportedRange range = halvane::ComputeRange(
      halvane::LoWavelength(hardware), halvane::HiWavelength(hardware), halvane::Step(hardware));
  Check(range.FirstReading() >= 0 && range.FirstReading() <= range.EndReading() &&
        range.EndReading() <= halvane::kReadings);

  const char letters[] = "RTIEUSNX";
  const char mode = letters[kept % 2];
  const int index = halvane::FindConfigurationLine(reply, mode, letters[2 + kept % 6], 'I');
  Check(index >= -1 && index < static_cast<int>(kept));
  const std::string command = halvane::MeasureCommand(5, configurations, index);
  Check(command.size() <= 6);
  Check(halvane::Frame(command).back() == ':');

  (void)halvane::ParseReadings(reply);
  return 0;
}
