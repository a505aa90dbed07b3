// Look-ups on dialog descriptions.
#include "platform/form.h"

namespace form {

// Returns the first control in template order whose id matches, so a duplicate id finds only the
// earliest; nullptr when none matches.
const Control* DialogTemplate::Find(int controlId) const {
  for (const Control& c : controls) {
    if (c.id == controlId) return &c;
  }
  return nullptr;
}

// Only radios in the range change; when `id` names none of them, every radio in the range is
// cleared.
void Form::CheckRadioButton(int first, int last, int id) {
  for (const Control& c : Template().controls) {
    if (c.kind == Kind::Radio && c.id >= first && c.id <= last) SetCheck(c.id, c.id == id);
  }
}

// Scans in template order, so when several are checked the earliest wins.
int Form::CheckedRadio(int first, int last) const {
  for (const Control& c : Template().controls) {
    if (c.kind == Kind::Radio && c.id >= first && c.id <= last && IsChecked(c.id)) return c.id;
  }
  return -1;
}

}  // namespace form
