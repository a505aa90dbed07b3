// The Linux deliverables' operator: the console, reading standard input and
// writing to standard error (or, when answers are typed at a terminal and
// standard error goes elsewhere, to that terminal), so the host's standard
// output stays for data.
#include <unistd.h>

#include <cstdio>

#include "platform/posix/fd_console.h"
#include "platform/ui.h"

namespace plat {

Ui& SystemUi() {
  static posix::FdConsole console(stdin, STDERR_FILENO);
  return console.Ui();
}

}  // namespace plat
