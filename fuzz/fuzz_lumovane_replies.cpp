// Fuzz target for the LumoVane reply parsers: every parser over any reply, bounded by its length.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lumovane/lumovane_protocol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsLetterOf(char c, std::string_view letters) {
  return letters.find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The driver keeps at most this many reply bytes; longer inputs are cut the same way.
  const std::size_t kept = size < lumovane::kReplyCapacity ? size : lumovane::kReplyCapacity;
  // A private copy of exactly the reply's bytes, so a read past the end is caught.
  const std::string copy(reinterpret_cast<const char*>(data), kept);
  const std::string_view reply(copy);

  (void)lumovane::HasPrompt(reply);
  if (const auto status = lumovane::StatusLine(reply)) {
    Check(status->size() <= lumovane::kStatusLineCapacity);
    Check(status->find('\n') == std::string_view::npos);
    Check(IsLetterOf(lumovane::ModeOf(*status), "RT"));
    Check(IsLetterOf(lumovane::SpecularOf(*status), "IE?"));
    Check(IsLetterOf(lumovane::LensOf(*status), "LMSV?"));
    Check(IsLetterOf(lumovane::ApertureOf(*status), "LVMS?"));
  }
  (void)lumovane::IsCalibratedReply(reply);
  const std::string serial = lumovane::SerialNumberOf(reply);
  Check(serial.size() <= lumovane::kSerialNumberLength);
  (void)lumovane::ModelLetterOf(serial);
  const int position = lumovane::UvPositionOf(reply);
  Check(position >= -999 && position <= 9999);  // four characters, a sign among them
  for (const float value : lumovane::ParseReadings(reply)) Check(std::isfinite(value));
  return 0;
}
