// The operator of the simulated base model: a scripted operator who also
// moves the instrument's specular port when the driver's port prompt asks.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/test/scripted_ui.h"
#include "platform/ui.h"

namespace lumovanesim {

// Moves the port from the `movesOnPrompt`-th prompt on (0: never).
class PortOperator : public plat::Ui {
 public:
  PortOperator(plat::test::ScriptedUi& inner, std::function<void()> movePort)
      : inner_(inner), movePort_(std::move(movePort)) {}
  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 plat::Buttons buttons) override {
    // The scripted operator answers first. The port moves after that answer but before it is
    // returned, so when the driver continues the port has already moved.
    const int answer = inner_.MessageBox(owner, text, caption, buttons);
    if (caption == u"Move Specular Position") {
      ++portPrompts;
      // Example: movesOnPrompt 2 leaves the first port prompt alone and moves on the second and
      // every later one; 0 never moves.
      if (movesOnPrompt > 0 && portPrompts >= movesOnPrompt) movePort_();
    }
    return answer;
  }
  // This and every other call below go to the scripted operator unchanged.
  int RunModal(form::DialogLogic& dialog, form::Form* owner) override {
    return inner_.RunModal(dialog, owner);
  }
  int RunSheet(form::SheetLogic& sheet) override { return inner_.RunSheet(sheet); }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog) override {
    return inner_.ShowModeless(dialog);
  }
  std::unique_ptr<plat::Modeless> ShowModeless(form::DialogLogic& dialog,
                                               form::Form* owner) override {
    return inner_.ShowModeless(dialog, owner);
  }
  bool OpenFiles(form::Form* owner, const plat::OpenFileOptions& options,
                 std::vector<std::u16string>& paths) override {
    return inner_.OpenFiles(owner, options, paths);
  }
  void SetWaitCursor(bool busy) override { inner_.SetWaitCursor(busy); }
  void PumpMessages() override { inner_.PumpMessages(); }
  bool OperatorCanAnswer() const override { return inner_.OperatorCanAnswer(); }

  // Public, so a test can set it before the run and read portPrompts afterwards.
  int movesOnPrompt = 1;
  int portPrompts = 0;

 private:
  plat::test::ScriptedUi& inner_;
  std::function<void()> movePort_;
};

}  // namespace lumovanesim
