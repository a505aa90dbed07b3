// Dialog logic for tests: a small template and a log of every handler call.
#pragma once

#include <string>
#include <vector>

#include "platform/form.h"

namespace dialogs_test {

// Appends "<name>:<handler>[:<id>]" to `log` on each call; OnValidate answers `accept`.
class RecordingLogic : public form::DialogLogic {
 public:
  RecordingLogic(const form::DialogTemplate& t, std::string name, std::vector<std::string>& log)
      : template_(t), name_(std::move(name)), log_(log) {}

  const form::DialogTemplate& Template() const override { return template_; }
  void OnInit(form::Form& form) override {
    (void)form;
    log_.push_back(name_ + ":init");
  }
  void OnCommand(form::Form& form, int id, form::Event event) override {
    (void)form;
    log_.push_back(name_ + ":command:" + std::to_string(id) + ":" +
                   std::to_string(static_cast<int>(event)));
  }
  bool OnValidate(form::Form& form) override {
    (void)form;
    log_.push_back(name_ + ":validate");
    return accept;
  }
  void OnOk(form::Form& form) override {
    (void)form;
    log_.push_back(name_ + ":ok");
  }

  bool accept = true;

 private:
  const form::DialogTemplate& template_;
  std::string name_;
  std::vector<std::string>& log_;
};

inline std::string Command(const std::string& name, int id, form::Event event) {
  return name + ":command:" + std::to_string(id) + ":" + std::to_string(static_cast<int>(event));
}

}  // namespace dialogs_test
