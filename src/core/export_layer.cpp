// The non-template part of the export layer: language start-up, titles, text
// copies into host buffers and the last-resort error box.
#include "core/export_layer.h"

#include "core/localisation.h"

namespace exports {

namespace {

constexpr int kConfigurationTitleId = 7;
constexpr int kDefaultLanguage = 1033;

void ShowErrorBox(DriverContext& context, std::u16string_view message) noexcept {
  try {
    ShowInstrumentError(context, message);
  } catch (...) {
    // Nothing is left to tell the operator with; the failure result still reaches the host.
  }
}

}  // namespace

void ReportInstrumentError(DriverContext& context, const InstrumentException& error) noexcept {
  ShowErrorBox(context, error.message);
}

void ReportUnexpectedError(DriverContext& context, const char* detail) noexcept {
  try {
    ShowErrorBox(context, UnexpectedErrorText(detail));
  } catch (...) {
  }
}

std::u16string UnexpectedErrorText(const char* detail) {
  std::u16string message = u"The instrument driver met an unexpected error.";
  if (detail != nullptr && *detail != '\0') message += u"\n\n" + text::Widen(detail);
  return message;
}

void EnsureLanguage(DriverContext& context, std::u16string_view baseLiteral) {
  if (context.texts.languageId == 0) context.texts.LoadLanguage(baseLiteral, kDefaultLanguage);
}

int SetLanguage(DriverContext& context, const ExportTable& table, int languageId) noexcept {
  Guard(context, 0, [&] {
    context.texts.LoadLanguage(table.baseLiteral, languageId);
    return 0;
  });
  return 1;
}

std::u16string ConfigureTitle(DriverContext& context, std::u16string_view baseName) {
  return std::u16string(baseName) + u" " + context.texts.LoadLocalString(kConfigurationTitleId);
}

int CopyText(std::u16string_view value, char* buffer, std::size_t limit) noexcept {
  if (buffer == nullptr || limit == 0) return 0;
  return static_cast<int>(text::ToSingleByte(value, buffer, limit));
}

}  // namespace exports
