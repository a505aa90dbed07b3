// Message-box rules shared by the console and scripted operators.
#include "platform/box_rules.h"

#include <algorithm>

#include "platform/form_model.h"

namespace plat {

// The first entry is the box's default: the console brackets it and returns it for an empty
// answer. A value outside the enum falls through to an OK-only box.
std::vector<int> BoxButtons(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return {form::kIdOk};
    case Buttons::OkCancel:
      return {form::kIdOk, form::kIdCancel};
    case Buttons::YesNo:
      return {form::kIdYes, form::kIdNo};
    case Buttons::YesNoCancel:
      return {form::kIdYes, form::kIdNo, form::kIdCancel};
  }
  return {form::kIdOk};
}

bool HasButton(Buttons buttons, int button) {
  const std::vector<int> all = BoxButtons(buttons);
  return std::find(all.begin(), all.end(), button) != all.end();
}

std::u16string_view ButtonName(int button) {
  switch (button) {
    case form::kIdOk:
      return u"OK";
    case form::kIdCancel:
      return u"Cancel";
    case form::kIdYes:
      return u"Yes";
    case form::kIdNo:
      return u"No";
    default:
      return {};
  }
}

int ButtonByName(std::u16string_view name) {
  if (name.empty()) return 0;
  // The order matters for single letters: "o" gives OK, "c" Cancel, "y" Yes, "n" No; a longer
  // partial name such as "can" matches nothing and gives 0.
  for (int button : {form::kIdOk, form::kIdCancel, form::kIdYes, form::kIdNo}) {
    const std::u16string_view full = ButtonName(button);
    if (form::CompareItems(full, name) == 0) return button;
    if (name.size() == 1 && form::CompareItems(full.substr(0, 1), name) == 0) return button;
  }
  return 0;
}

int EscapeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return form::kIdOk;
    case Buttons::YesNo:
      return form::kIdNo;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
      return form::kIdCancel;
  }
  // A value outside the enum answers Cancel.
  return form::kIdCancel;
}

}  // namespace plat
