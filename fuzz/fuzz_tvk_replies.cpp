// Fuzz target for the TVK reply parsers: every parser over any reply, bounded by its length.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exact_buffer.h"
#include "tvk/tvk_protocol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The driver keeps at most this many reply bytes; longer inputs are cut the same way.
  const std::size_t kept = size < tvk::kReplyCapacity ? size : tvk::kReplyCapacity;
  // A heap copy of exactly the reply's bytes, so a read past the end is caught.
  const fuzz::ExactBuffer<char> copy(data, kept);
  const std::string_view reply = copy.View();

  (void)tvk::IsValidReply(reply);
  if (const auto command = tvk::WriteBackCommand(reply)) {
    // "16" + at most 2 + "01" + at most 4, with no line end inside.
    Check(command->size() >= 4 && command->size() <= 10);
    Check(command->find_first_of("\r\n") == std::string::npos);
  }
  if (const auto code = tvk::FilterCode(reply)) (void)tvk::FilterTextId(*code);
  const tvk::Identification id = tvk::ParseIdentification(reply);
  Check(id.ModelName().size() <= 10);
  (void)tvk::CalibrationAccepted(reply);
  (void)tvk::DataReady(reply);
  for (const float value : tvk::ParseReadings(reply)) Check(std::isfinite(value));
  return 0;
}
