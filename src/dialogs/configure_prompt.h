// MBConfigureDlg: the configure prompt shown when the instrument cannot be
// reached; "Configure" (1) sends the operator to the configuration sheet,
// "Cancel", Escape or the close box (2) gives up.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/form.h"

// Dialog 1011 (Halvane450, LumoVane3300; Configure is button 1066) and
// dialog 9004 (TVK62_124; Configure is button 1001).
const form::DialogTemplate& ConfigurePromptTemplate(int dialogId);

// Shows a new MBConfigureDlg once; form::kIdOk means Configure. The connect
// loop's rules point at it.
int ShowConfigurePrompt(DriverContext& context, int dialogId, std::u16string_view message,
                        std::u16string_view caption);

class MBConfigureDlg : public form::DialogLogic {
 public:
  static constexpr int kMessageId = 1065;

  // `dialogId`: 1011 or 9004 (any other id takes 1011).
  MBConfigureDlg(DriverContext& context, std::u16string message, std::u16string caption,
                 int dialogId = 1011);

  // form::kIdOk for Configure, form::kIdCancel otherwise.
  int DoModal();
  int ConfigureButton() const;

  const form::DialogTemplate& Template() const override { return template_; }
  // Relabels from the language file, then sets the caller's caption and
  // message, which win over the file's.
  void OnInit(form::Form& form) override;
  void OnCommand(form::Form& form, int id, form::Event event) override;

 private:
  DriverContext& context_;
  std::u16string message_;
  std::u16string caption_;
  const form::DialogTemplate& template_;
};
