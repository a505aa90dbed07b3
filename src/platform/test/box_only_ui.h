// An operator for code that shows message boxes and nothing else: it records
// each box and answers it with `answer`; every other window is refused (Cancel,
// nothing chosen) and reported to OnOtherWindow, which a test can make fail.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/form.h"
#include "platform/ui.h"

namespace plat::test {

class BoxOnlyUi : public Ui {
 public:
  struct Box {
    bool hasOwner;
    std::u16string text;
    std::u16string caption;
    Buttons buttons;
  };
  std::vector<Box> boxes;
  int answer = form::kIdOk;

  int MessageBox(form::Form* owner, std::u16string_view text, std::u16string_view caption,
                 Buttons buttons) override {
    boxes.push_back({owner != nullptr, std::u16string(text), std::u16string(caption), buttons});
    return answer;
  }
  int RunModal(form::DialogLogic&, form::Form*) override {
    OnOtherWindow("dialog");
    return form::kIdCancel;
  }
  int RunSheet(form::SheetLogic&) override {
    OnOtherWindow("sheet");
    return form::kIdCancel;
  }
  std::unique_ptr<Modeless> ShowModeless(form::DialogLogic&) override {
    OnOtherWindow("modeless window");
    return nullptr;
  }
  bool OpenFiles(form::Form*, const OpenFileOptions&, std::vector<std::u16string>&) override {
    OnOtherWindow("file-open dialog");
    return false;
  }
  void SetWaitCursor(bool) override {}
  void PumpMessages() override {}

 protected:
  virtual void OnOtherWindow(std::string_view kind) { (void)kind; }
};

}  // namespace plat::test
