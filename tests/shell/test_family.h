// A tiny instrument family built on the shared family base, connect loop and
// export layer, so the shell can be tested (and loaded as a plug-in) before
// any real family exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/connect_loop.h"
#include "core/family_base.h"
#include "core/localisation.h"
#include "dialogs/configure_prompt.h"
#include "platform/form.h"

// Stored byte for byte as TESTDRV.CAL.
struct TestSettings {
  PortSettings port;          //   0: the port block
  char16_t serialNumber[50];  //  32: UTF-16, zero-terminated
  std::int32_t measurements;  // 132: measurements taken
  std::int32_t reserved;      // 136: zero
};
static_assert(sizeof(TestSettings) == 140);
static_assert(offsetof(TestSettings, serialNumber) == 32);
static_assert(offsetof(TestSettings, measurements) == 132);
static_assert(offsetof(TestSettings, reserved) == 136);

// An empty record (not configured), or one set to `portName` at 9600 8N1.
TestSettings TestDefaults(std::u16string_view portName = {});

// The test family's built-in English texts.
std::span<const BuiltInString> TestBuiltInStrings();
inline constexpr std::u16string_view kTestBaseLiteral = u"TESTDRV";

// A configuration sheet with a communications stand-in page and, while the
// port is open at construction, a status page.
class TestSheet : public form::SheetLogic {
 public:
  TestSheet(DriverContext& context, std::u16string caption, int startPage, bool portOpen);
  int DoModal();

  std::u16string Caption() const override { return caption_; }
  int PageCount() const override { return static_cast<int>(pages_.size()); }
  form::DialogLogic& Page(int index) override {
    return *pages_.at(static_cast<std::size_t>(index));
  }
  int StartPage() const override { return startPage_; }

 private:
  DriverContext& context_;
  std::u16string caption_;
  int startPage_;
  std::vector<std::unique_ptr<form::DialogLogic>> pages_;
};

class CTestFamily : public FamilyBase<TestSettings> {
 public:
  CTestFamily(DriverContext& context, const TestSettings& defaults);

  bool Initialize();
  bool Calibrate();
  bool Measure();
  bool IsDataAvailable();
  int GetConfigString(char* config);
  std::u16string ModelText() const { return reportedModel; }
  std::unique_ptr<TestSheet> BuildSheet(const std::u16string& title, int startPage);

  // Connect-loop steps.
  bool WakeInstrument();
  Identification IdentifyInstrument();

  std::u16string reportedModel;
  // The connect loop's rules; tests set each driver's variant.
  ConnectRules rules{.configurePrompt = ShowConfigurePrompt};
  // Wavelength range the family fills.
  static constexpr int kLoNm = 400;
  static constexpr int kHiNm = 700;

 private:
  // Writes `command` + CR and reads the reply line; throws InstrumentException
  // (string 3) when nothing or no complete line comes.
  std::string Transact(const std::string& command);
  void StoreSpectrum(const std::string& reply);
};
