// The Linux deliverables' operator: the console, reading standard input and
// writing to standard error so the host's standard output stays for data.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/console/console_ui.h"
#include "platform/ui.h"

namespace plat {

namespace {

// True when reading a line of standard input will not wait for the operator
// (a line is buffered, bytes are waiting, or the input has ended).
bool StandardInputReady() {
  if (std::cin.rdbuf()->in_avail() > 0) return true;
#ifdef __GLIBC__
  // std::cin reads through stdio, whose buffer may already hold the next lines.
  if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;
#endif
  pollfd waiting{STDIN_FILENO, POLLIN, 0};
  return poll(&waiting, 1, 0) > 0;
}

}  // namespace

Ui& SystemUi() {
  static ConsoleUi ui(std::cin, std::cerr, isatty(STDIN_FILENO) == 0, StandardInputReady);
  return ui;
}

}  // namespace plat
