// The instrument disappears from a real pseudo-terminal in the middle of a
// reply (as when a USB adapter is pulled) and comes back on a new one behind
// the same port name: the measurement fails without hanging, and the next
// Initialize connects again. One test over the three families, driven through
// the export layer, as each plug-in's exports drive it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/context.h"
#include "core/export_layer.h"
#include "core/localisation.h"
#include "fault_table.h"
#include "halvane/halvane_export_table.h"
#include "halvane/halvane_family.h"
#include "halvane/halvane_strings.h"
#include "lumovane/lumovane_export_table.h"
#include "lumovane/lumovane_family.h"
#include "lumovane/lumovane_strings.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/halvane/halvane_instrument.h"
#include "sim/lumovane/lumovane_instrument.h"
#include "sim/tvk/tvk_instrument.h"
#include "support/scratch_dir.h"
#include "tvk/tvk_export_table.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

namespace {

// One plugged-in instrument: a pty whose slave is reached through `link`.
// Once armed, the answer to the next command that begins with `unplugAt` is
// cut in half and the master closed, which hangs up the slave.
template <class Sim>
class PluggedInstrument {
 public:
  PluggedInstrument(const std::filesystem::path& link, Sim sim, std::string unplugAt = {})
      : sim_(std::move(sim)), unplugAt_(std::move(unplugAt)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(::ptsname(master_), link);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PluggedInstrument() {
    stop_ = true;
    thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  void Arm() { armed_ = true; }
  bool Unplugged() const { return unplugged_; }

 private:
  void Serve() {
    while (!stop_ && master_ >= 0) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1 || !(p.revents & POLLIN)) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      // Everything the instrument answers (an acknowledgement and its reply, say).
      std::string answer;
      for (const auto& reply :
           sim_.Receive(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        answer += reply.bytes;
      }
      const auto& heard = sim_.Commands();
      if (armed_ && !heard.empty() && heard.back().starts_with(unplugAt_)) {
        (void)!::write(master_, answer.data(), answer.size() / 2);
        ::usleep(50'000);   // the half reaches the driver before the line drops
        unplugged_ = true;  // before the hang-up the driver may see at once
        ::close(master_);
        master_ = -1;
        return;
      }
      (void)!::write(master_, answer.data(), answer.size());
    }
  }

  Sim sim_;
  std::string unplugAt_;
  int master_ = -1;
  std::atomic<bool> armed_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplugged_{false};
  std::thread thread_;
};

// Each family as its plug-in builds it, with what it needs before it can
// measure, and the measure command the instrument is unplugged in.
struct Tvk {
  using Family = CTVK62Family;
  using Sim = tvksim::Instrument;
  static constexpr const char* kSettingsFile = "TVK.CAL";
  static constexpr const char* kMeasureCommand = "220900";
  static constexpr std::int32_t kBaud = 9600;
  static Localisation Texts() { return Localisation(TvkBuiltInStrings()); }
  static Sim Instrument() { return Sim(); }
  static int Initialize(Family& family) { return exports::Initialize(family, kTvkExportTable); }
  static void ReadyToMeasure(Family&, plat::test::ScriptedUi&) {}
};

struct Halvane {
  using Family = CHalvaneFamily;
  using Sim = halvanesim::Instrument;
  static constexpr const char* kSettingsFile = "Vantrel.CAL";
  static constexpr const char* kMeasureCommand = "M";
  static constexpr std::int32_t kBaud = 19200;
  static Localisation Texts() { return Localisation(HalvaneBuiltInStrings()); }
  static Sim Instrument() { return Sim(); }
  static int Initialize(Family& family) {
    return exports::Initialize(family, kHalvaneExportTable, kHalvaneIdentity);
  }
  // The condition the instrument reported at connection gets calibrated (which saves the record).
  static void ReadyToMeasure(Family& family, plat::test::ScriptedUi& ui) {
    ui.Box(u"OK").Box(u"OK");
    EXPECT_TRUE(exports::Calibrate(family)) << ui.Report();
  }
};

struct LumoVane {
  using Family = CLumoVaneFamily;
  using Sim = lumovanesim::Instrument;
  static constexpr const char* kSettingsFile = "Lumo-Vane 3300.CAL";
  static constexpr const char* kMeasureCommand = "M";
  static constexpr std::int32_t kBaud = 9600;
  static Localisation Texts() { return Localisation(LumoVaneBuiltInStrings()); }
  static Sim Instrument() {
    lumovanesim::Options options;
    options.calibrated = true;
    return Sim(options);
  }
  static int Initialize(Family& family) {
    return exports::Initialize(family, kLumoVaneExportTable);
  }
  static void ReadyToMeasure(Family& family, plat::test::ScriptedUi&) {
    family.settings.specularSelection = 'I';
  }
};

template <class F>
class Unplugged : public testing::Test {};
using Families = testing::Types<Tvk, Halvane, LumoVane>;
TYPED_TEST_SUITE(Unplugged, Families);

TYPED_TEST(Unplugged, MeasureFailsWithoutHangingAndInitializeConnectsAgain) {
  using F = TypeParam;
  test_support::ScratchDir scratch;
  // The record holds at most nine units of port name: a short link in /tmp,
  // named after the process so parallel runs keep apart.
  char linkName[16];
  std::snprintf(linkName, sizeof linkName, "/tmp/u%03x", static_cast<unsigned>(::getpid()) & 0xFFF);
  const std::filesystem::path link = linkName;
  struct RemoveLink {
    std::filesystem::path path;
    ~RemoveLink() { std::filesystem::remove(path); }
  } removeLink{link};
  plat::test::ScriptedUi ui;
  ui.AnswerOkBoxes(true);
  Localisation texts = F::Texts();
  DriverContext context{plat::SystemSerial(), ui, plat::SystemClock(), texts};
  typename F::Family family{context};
  const std::string path = link.string();
  ASSERT_LT(path.size(), std::size(family.settings.port.portName));
  faults::SetPort(family.settings.port, std::u16string(path.begin(), path.end()), F::kBaud);
  ASSERT_TRUE(family.SaveSettings());
  std::string saved;

  {
    PluggedInstrument<typename F::Sim> instrument(link, F::Instrument(), F::kMeasureCommand);
    ASSERT_EQ(F::Initialize(family), 1) << ui.Report();
    F::ReadyToMeasure(family, ui);
    saved = faults::FileBytes(F::kSettingsFile);
    ui = plat::test::ScriptedUi();
    ui.AnswerOkBoxes(true);
    instrument.Arm();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exports::Measure(family), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(instrument.Unplugged());
    // The hang-up ends the reply at once or after one byte time-out (10 s), not later.
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_EQ(faults::LastBox(ui), u"Data from instrument was incomplete | Instrument Error")
        << ui.Report();
    float out[kSpectrumSlots];
    EXPECT_FALSE(exports::GetReflectances(family, out));
  }

  // Back on a new pseudo-terminal behind the same name.
  PluggedInstrument<typename F::Sim> instrument(link, F::Instrument());
  ui = plat::test::ScriptedUi();
  ui.AnswerOkBoxes(true);
  EXPECT_EQ(F::Initialize(family), 1) << ui.Report();
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
  EXPECT_EQ(exports::Measure(family), 1) << ui.Report();
  float out[kSpectrumSlots];
  EXPECT_TRUE(exports::GetReflectances(family, out));
  EXPECT_EQ(faults::FileBytes(F::kSettingsFile), saved);
}

}  // namespace
