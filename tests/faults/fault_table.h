// Faults at every byte: runs one family operation against a simulated
// instrument that misbehaves in exactly one exchange (the n-th host write the
// instrument answers) - it stops after byte k of its answer, for every k,
// answers garbage of the same length, or answers right but too late - and
// checks what the family makes of it. One generic runner; each family supplies
// a World (its family object on the in-memory line), a Classify rule (what the
// family's exchange makes of the bytes that arrived in time) and a table of
// operations with the outcome each failed command must have.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/serial_port.h"
#include "platform/test/fake_clock.h"
#include "platform/test/memory_serial.h"
#include "platform/test/scripted_ui.h"
#include "support/scratch_dir.h"

namespace faults {

enum class Kind { kCut, kGarbage, kLate };

struct Plan {
  std::size_t exchange = static_cast<std::size_t>(-1);  // none
  Kind kind = Kind::kCut;
  std::size_t keep = 0;      // kCut: bytes of the answer that still go out
  std::uint64_t lateMs = 0;  // kLate: added to every delay of the answer
};

// Garbage of the same length: bytes that carry none of the characters the
// protocols end or mark their answers with (':', '>', '*').
inline std::string Garble(std::size_t size, std::uint32_t seed) {
  std::string out;
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    const auto c = static_cast<char>((x >> 16) & 0xFF);
    if (c != ':' && c != '>' && c != '*') out.push_back(c);
  }
  return out;
}

// An instrument's answers, spoiled as the plan says. Any instrument with
// Receive(bytes) -> replies {bytes, delayMs}.
template <class Instrument>
class FaultyPeer : public plat::test::LinePeer {
 public:
  struct Exchange {
    std::string sent;    // the host write that was answered
    std::string answer;  // everything the instrument answered to it, unspoiled
  };

  explicit FaultyPeer(Instrument& instrument) : instrument_(instrument) {}

  void OnReceive(const std::uint8_t* data, std::size_t size, plat::test::LineEnd& line) override {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto replies = instrument_.Receive(bytes);
    std::string answer;
    for (const auto& r : replies) answer += r.bytes;
    if (answer.empty()) return;
    const std::size_t n = exchanges_.size();
    exchanges_.push_back({std::string(bytes), answer});
    const bool spoil = n == plan_.exchange;
    std::size_t left = plan_.kind == Kind::kCut ? plan_.keep : answer.size();
    const std::string garbage = Garble(answer.size(), static_cast<std::uint32_t>(n + 1));
    std::size_t at = 0;
    for (const auto& r : replies) {
      std::string out = r.bytes;
      std::uint64_t delay = r.delayMs;
      if (spoil) {
        switch (plan_.kind) {
          case Kind::kCut:
            out = out.substr(0, std::min(left, out.size()));
            left -= out.size();
            break;
          case Kind::kGarbage:
            out = garbage.substr(at, out.size());
            break;
          case Kind::kLate:
            delay += plan_.lateMs;
            break;
        }
      }
      at += r.bytes.size();
      if (!out.empty()) line.Send(out, delay);
    }
  }

  void Arm(const Plan& plan) { plan_ = plan; }
  void Disarm() { plan_ = Plan{}; }
  const std::vector<Exchange>& Exchanges() const { return exchanges_; }

 private:
  Instrument& instrument_;
  Plan plan_;
  std::vector<Exchange> exchanges_;
};

// What a family's exchange makes of the bytes that arrived in time.
struct Verdict {
  bool usable = true;
  std::u16string message;  // the communication error's text when not usable
};

// The outcome a failed exchange must give the operation.
struct Outcome {
  std::optional<bool>
      result;  // none: either result is right (a spectrum stored before the failure)
  // "text | caption" of the last box shown; empty: no box at all; none: any
  // (the operator's port prompts may follow a failed status query).
  std::optional<std::u16string> lastBox;
  bool portOpen = true;
  // A silent query whose answer comes too late: the instrument answers the
  // next command only after it, so that command may fail in its turn, with
  // its own box and result.
  bool lateMayFailNext = false;
};

// One operation of a family, run on a fresh World each time.
template <class World>
struct Operation {
  const char* name;
  // Brings the world to the state the operation starts from and scripts the
  // operator for it (traffic here is not part of the table).
  std::function<void(World&)> setUp;
  std::function<bool(World&)> run;
  // The outcome when the exchange answering `sent` fails with `message`;
  // nullopt where the family tolerates that failure (silent status queries,
  // retries, answers it ignores).
  std::function<std::optional<Outcome>(const std::string& sent, const std::u16string& message)>
      onFailure;
  // After the fault: scripts the operator (and the instrument) for running the
  // operation again; then checks the data it produced against the instrument.
  std::function<void(World&)> again;
  std::function<void(World&)> verify;
  // The flow writes the settings file even when it fails.
  bool savesOnFailure = false;
  // What the operation returns when nothing goes wrong.
  bool cleanResult = true;

  friend void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }
};

// What every World starts with: a fresh working directory (for the settings
// file), virtual time, the in-memory line and the scripted operator.
struct WorldBase {
  test_support::ScratchDir scratch;
  plat::test::FakeClock clock;
  plat::test::MemorySerial serial{clock};
  plat::test::ScriptedUi ui;
};

// A configured port: `name` at `baud`, 8N1.
inline void SetPort(PortSettings& p, std::u16string_view name, std::int32_t baud) {
  p = PortSettings{};
  std::copy(name.begin(), name.end(), p.portName);
  p.baudRate = baud;
  p.parity = 'N';
  p.dataBits = '8';
  p.stopBits[0] = '1';
}

// The operator's answers when a connection fails: Configure in the configure
// prompt (button 1066), then OK in the configuration sheet.
inline void AnswerReconfigure(plat::test::ScriptedUi& ui) {
  ui.Dialog({plat::test::act::Click(1066)}).Sheet({plat::test::act::Ok()});
}

inline std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out.push_back(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += "\\x" + std::string(1, "0123456789ABCDEF"[u >> 4]) + "0123456789ABCDEF"[u & 15];
    }
  }
  return out;
}

inline std::u16string LastBox(const plat::test::ScriptedUi& ui) {
  const auto boxes = ui.Boxes();
  if (boxes.empty()) return {};
  return boxes.back()->text + u" | " + boxes.back()->caption;
}

// Family-specific pieces a World provides:
//   World::Instrument, members `clock`, `ui`, `line`, `peer` (a FaultyPeer),
//   static Verdict Classify(const std::string& arrived),
//   static constexpr std::uint64_t kLongestWaitMs (the longest per-byte wait),
//   static constexpr const char* kSettingsFile.
template <class World>
class FaultTable {
 public:
  // The stall a single spoiled exchange may add to an operation: a few
  // exchanges that each wait out their time-out (a retry, a silent status query).
  static constexpr std::uint64_t kStallBudgetMs = 4 * World::kLongestWaitMs;

  static void Run(const Operation<World>& op) {
    SCOPED_TRACE(op.name);
    // The clean run names the exchanges of the operation.
    std::vector<typename FaultyPeer<typename World::Instrument>::Exchange> exchanges;
    std::size_t first = 0;
    std::uint64_t cleanMs = 0;
    {
      World w;
      op.setUp(w);
      first = w.peer.Exchanges().size();
      const std::uint64_t t0 = w.clock.MonotonicMs();
      ASSERT_EQ(op.run(w), op.cleanResult) << w.ui.Report();
      cleanMs = w.clock.MonotonicMs() - t0;
      exchanges.assign(w.peer.Exchanges().begin() + static_cast<std::ptrdiff_t>(first),
                       w.peer.Exchanges().end());
      ASSERT_FALSE(exchanges.empty());
    }
    for (std::size_t n = 0; n < exchanges.size(); ++n) {
      const auto& ex = exchanges[n];
      for (std::size_t k = 0; k < ex.answer.size(); ++k) {
        One(op, first, n, ex.sent, {first + n, Kind::kCut, k, 0}, ex.answer.substr(0, k), cleanMs);
      }
      One(op, first, n, ex.sent, {first + n, Kind::kGarbage, 0, 0},
          Garble(ex.answer.size(), static_cast<std::uint32_t>(first + n + 1)), cleanMs);
      // Nothing arrives within the wait; the answer lands after it, while the
      // operation's later exchanges wait for theirs, or after the whole operation.
      for (const std::uint64_t lateMs : {World::kLongestWaitMs + 1000, 2 * kStallBudgetMs}) {
        One(op, first, n, ex.sent, {first + n, Kind::kLate, 0, lateMs}, "", cleanMs);
      }
    }
  }

 private:
  static void One(const Operation<World>& op, std::size_t first, std::size_t n,
                  const std::string& sent, const Plan& plan, const std::string& arrived,
                  std::uint64_t cleanMs) {
    static const char* const kKinds[] = {"cut", "garbage", "late"};
    World w;
    op.setUp(w);
    ASSERT_EQ(w.peer.Exchanges().size(), first);
    const std::string fileBefore = FileBytes(World::kSettingsFile);
    w.peer.Arm(plan);
    const std::string where =
        "exchange " + std::to_string(n) + " (" +
        Printable(std::string(sent.substr(sent.size() > 24 ? sent.size() - 24 : 0))) + ") " +
        kKinds[static_cast<int>(plan.kind)] + " " +
        std::to_string(plan.kind == Kind::kLate ? plan.lateMs : plan.keep) + ": arrived \"" +
        Printable(arrived) + "\"";
    SCOPED_TRACE(where);
    const std::uint64_t t0 = w.clock.MonotonicMs();
    const bool result = op.run(w);
    const std::uint64_t took = w.clock.MonotonicMs() - t0;

    EXPECT_LE(took, cleanMs + kStallBudgetMs) << "hung beyond the time-outs";
    // Some prompts have an empty caption ("Position fluorescent sample on port "); no box is blank.
    for (const auto* box : w.ui.Boxes()) EXPECT_FALSE(box->text.empty()) << w.ui.Report();
    const Verdict verdict = World::Classify(arrived);
    if (!verdict.usable) {
      if (const auto expected = op.onFailure(sent, verdict.message)) {
        const bool nextMayFail = plan.kind == Kind::kLate && expected->lateMayFailNext;
        if (expected->result && !nextMayFail) {
          EXPECT_EQ(result, *expected->result) << w.ui.Report();
        }
        if (expected->lastBox && !nextMayFail) {
          EXPECT_EQ(LastBox(w.ui), *expected->lastBox) << w.ui.Report();
        }
        EXPECT_EQ(w.line.IsOpen(), expected->portOpen);
      }
    }
    if (!result && !op.savesOnFailure) {
      EXPECT_EQ(FileBytes(World::kSettingsFile), fileBefore) << "settings file changed";
    }

    // Whatever the fault left behind (late bytes included, all of them in the
    // receive buffer by now), the operation works again once the instrument does.
    w.peer.Disarm();
    w.clock.AdvanceMs(plan.lateMs + 1000);
    w.ui = plat::test::ScriptedUi();
    op.again(w);
    EXPECT_EQ(op.run(w), op.cleanResult) << "no recovery\n" << w.ui.Report();
    op.verify(w);
  }
};

}  // namespace faults

// One parameterised test over a family's table of operations.
#define FAULT_TABLE_TESTS(Suite, World, operations)                          \
  class Suite : public testing::TestWithParam<faults::Operation<World>> {};  \
  TEST_P(Suite, EveryExchangeCutGarbledOrLate) {                             \
    faults::FaultTable<World>::Run(GetParam());                              \
  }                                                                          \
  INSTANTIATE_TEST_SUITE_P(Operations, Suite, testing::ValuesIn(operations), \
                           [](const auto& info) { return std::string(info.param.name); })
