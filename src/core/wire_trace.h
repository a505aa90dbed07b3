// The wire trace for field support: with INSTRUMENT_TRACE naming a file, a
// driver appends everything on its line to it (open and close with the line
// settings, each write, each read with its wait and how it ended, purges,
// instrument errors, and each message box with the operator's answer).
// Off, it costs one test per exchange. The file rolls over at kRollOverBytes
// to <file>.old, so two files at most are ever on the disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui.h"

class WireTrace {
 public:
  static constexpr std::uintmax_t kRollOverBytes = 4u << 20;
  static constexpr const char* kVariable = "INSTRUMENT_TRACE";

  // `driver` starts every line, so one file can take several drivers' traces.
  explicit WireTrace(std::u16string_view driver);
  ~WireTrace();
  WireTrace(const WireTrace&) = delete;
  WireTrace& operator=(const WireTrace&) = delete;

  // Looks at INSTRUMENT_TRACE again (nothing is read at library load): on when
  // it names a file. Called when the port opens.
  void Refresh();
  bool On() const { return on_; }

  // Why a read ended.
  enum class ReadEnd { kTerminator, kMaximum, kTimeOut };

  void Open(std::u16string_view port, std::string_view mode, bool opened,
            std::u16string_view error);
  void Close();
  void Purge();
  void Write(const std::uint8_t* bytes, std::size_t length);
  void Read(const std::uint8_t* bytes, std::size_t length, std::uint32_t waitMs, ReadEnd end);
  void Error(std::u16string_view message);
  void Box(std::u16string_view caption, std::u16string_view text, int answer);

  // Bytes as the trace shows them: the text with C escapes, then the hex.
  static std::string Bytes(const std::uint8_t* bytes, std::size_t length);

 private:
  void Line(const std::string& event);

  std::string driver_;
  bool on_ = false;
  std::string path_;
  std::ofstream file_;
  bool warned_ = false;
  std::chrono::steady_clock::time_point start_;
};

// The operator with every message box and its answer written to the trace;
// everything else goes straight to the backend (every virtual of plat::Ui
// must be forwarded here, or the deliverables lose it).
class TracedUi : public plat::Ui {
 public:
  TracedUi(plat::Ui& ui, WireTrace& trace) : ui_(ui), trace_(trace) {}
  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 plat::Buttons buttons) override;
  int RunModal(form::DialogLogic& dialog, form::Form* owner) override {
    return ui_.RunModal(dialog, owner);
  }
  int RunSheet(form::SheetLogic& sheet) override { return ui_.RunSheet(sheet); }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog) override {
    return ui_.ShowModeless(dialog);
  }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog,
                                               form::Form* owner) override {
    return ui_.ShowModeless(dialog, owner);
  }
  bool OpenFiles(form::Form* owner, const plat::OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override {
    return ui_.OpenFiles(owner, options, paths);
  }
  void SetWaitCursor(bool busy) override { ui_.SetWaitCursor(busy); }
  void PumpMessages() override { ui_.PumpMessages(); }
  bool OperatorCanAnswer() const override { return ui_.OperatorCanAnswer(); }

 private:
  plat::Ui& ui_;
  WireTrace& trace_;
};
