// Message-box rules the non-native backends share: which buttons a box has,
// their names, and what Escape (or a closed input) answers.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace plat {

// The box's buttons in display order (form::kIdOk, kIdCancel, kIdYes, kIdNo).
std::vector<int> BoxButtons(Buttons buttons);
bool HasButton(Buttons buttons, int button);
// "OK", "Cancel", "Yes", "No"; empty for other codes.
std::u16string_view ButtonName(int button);
// The code of a button name or its first letter, ignoring case; 0 when none.
int ButtonByName(std::u16string_view name);
// Escape answers Cancel where there is one, OK for an OK box and No for a
// Yes/No box (which has no Escape of its own).
int EscapeAnswer(Buttons buttons);

}  // namespace plat
