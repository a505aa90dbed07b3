// The instrument disappears from a real pseudo-terminal in the middle of a
// reply (as when a USB adapter is pulled) and comes back on a new one behind
// the same port name: the measurement fails without hanging, and the next
// Initialize connects again. Driven through the export layer, as the
// plug-in's exports drive it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/context.h"
#include "core/export_layer.h"
#include "core/localisation.h"
#include "fault_table.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/test/scripted_ui.h"
#include "sim/tvk/tvk_instrument.h"
#include "support/scratch_dir.h"
#include "tvk/tvk_family.h"
#include "tvk/tvk_strings.h"

namespace {

// One plugged-in instrument: a pty whose slave is reached through `link`.
// With `unplugAfter` set, the reply to that command is cut in half and the
// master closed, which hangs up the slave.
class PluggedInstrument {
 public:
  PluggedInstrument(const std::filesystem::path& link, std::string unplugAfter = {})
      : unplugAfter_(std::move(unplugAfter)) {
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
  bool Unplugged() const { return unplugged_; }

 private:
  void Serve() {
    while (!stop_ && master_ >= 0) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1 || !(p.revents & POLLIN)) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      for (const auto& reply :
           sim_.Receive(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        const auto& heard = sim_.Commands();
        if (!unplugAfter_.empty() && !heard.empty() && heard.back() == unplugAfter_) {
          const std::size_t half = reply.bytes.size() / 2;
          (void)!::write(master_, reply.bytes.data(), half);
          ::usleep(50'000);   // the half reaches the driver before the line drops
          unplugged_ = true;  // before the hang-up the driver may see at once
          ::close(master_);
          master_ = -1;
          return;
        }
        (void)!::write(master_, reply.bytes.data(), reply.bytes.size());
      }
    }
  }

  tvksim::Instrument sim_;
  std::string unplugAfter_;
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplugged_{false};
  std::thread thread_;
};

// What the TVK62_124 plug-in's exports hand the export layer.
constexpr ExportTable kTvkExports{
    .baseLiteral = kTvkLanguageBase,
    .configureStartPage = 1,
    .modelLimit = 20,
    .loWavelength = CTVK62Family::kLoWavelength,
    .hiWavelength = CTVK62Family::kHiWavelength,
    .reflectance = true,
};

TEST(Unplugged, MeasureFailsWithoutHangingAndInitializeConnectsAgain) {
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
  Localisation texts{TvkBuiltInStrings()};
  DriverContext context{plat::SystemSerial(), ui, plat::SystemClock(), texts};
  CTVK62Family family{context};
  const std::string path = link.string();
  ASSERT_LT(path.size(), std::size(family.settings.port.portName));
  faults::SetPort(family.settings.port, std::u16string(path.begin(), path.end()), 9600);
  ASSERT_TRUE(family.SaveSettings());
  const auto saved = std::filesystem::last_write_time("TVK.CAL");

  {
    PluggedInstrument instrument(link, "220900");
    ASSERT_EQ(exports::Initialize(family, kTvkExports), 1) << ui.Report();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exports::Measure(family), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(instrument.Unplugged());
    // The hang-up ends the reply at once or after one byte time-out (10 s), not later.
    EXPECT_LT(took, std::chrono::seconds(15));
    ASSERT_FALSE(ui.Boxes().empty()) << ui.Report();
    EXPECT_EQ(ui.Boxes().back()->text + u" | " + ui.Boxes().back()->caption,
              u"Data from instrument was incomplete | Instrument Error");
    float out[kSpectrumSlots];
    EXPECT_FALSE(exports::GetReflectances(family, out));
  }

  // Back on a new pseudo-terminal behind the same name.
  PluggedInstrument instrument(link);
  ui = plat::test::ScriptedUi();
  ui.AnswerOkBoxes(true);
  EXPECT_EQ(exports::Initialize(family, kTvkExports), 1) << ui.Report();
  EXPECT_TRUE(ui.Log().empty()) << ui.Report();
  EXPECT_EQ(exports::Measure(family), 1) << ui.Report();
  float out[kSpectrumSlots];
  EXPECT_TRUE(exports::GetReflectances(family, out));
  EXPECT_EQ(std::filesystem::last_write_time("TVK.CAL"), saved);
}

}  // namespace
