// Win32 system error codes as text through FormatMessageW.
#include "platform/win32/system_error.h"

#include "platform/win32/windows_wrap.h"

namespace plat::win32 {

// FormatMessageW returns 0 when it has no text for the code; the string below is then built empty
// and the fallback further down applies.
std::u16string SystemErrorText(unsigned long code) {
  wchar_t buffer[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                                 sizeof buffer / sizeof buffer[0], nullptr);
  // The buffer's units are taken as UTF-16 because wchar_t is 16 bits on Windows, and only the n
  // units the call reported are copied.
  std::u16string textValue(reinterpret_cast<const char16_t*>(buffer), n);
  while (!textValue.empty() &&
         (textValue.back() == u'\r' || textValue.back() == u'\n' || textValue.back() == u' '))
    textValue.pop_back();
  // For example, code 1234 with no system text gives u"Error 1234". The digits are ASCII, so
  // widening each char is exact.
  if (textValue.empty()) {
    textValue = u"Error ";
    for (char c : std::to_string(code)) textValue.push_back(static_cast<char16_t>(c));
  }
  return textValue;
}

}  // namespace plat::win32
