// Look-ups on dialog descriptions.
#include "platform/form.h"

namespace form {

const Control* DialogTemplate::Find(int controlId) const {
  for (const Control& c : controls) {
    if (c.id == controlId) return &c;
  }
  return nullptr;
}

}  // namespace form
