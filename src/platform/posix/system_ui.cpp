// The Linux deliverables' operator: the console, reading standard input and
// writing to standard error so the host's standard output stays for data.
#include <unistd.h>

#include <iostream>

#include "platform/console/console_ui.h"
#include "platform/ui.h"

namespace plat {

Ui& SystemUi() {
  static ConsoleUi ui(std::cin, std::cerr, isatty(STDIN_FILENO) == 0);
  return ui;
}

}  // namespace plat
