// The Linux deliverables' own operator on standard input: while a progress
// window is open, the message pump carries out lines that are already there,
// including lines standard input's buffer took in ahead, and never waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/ui.h"
#include "support/form_contract.h"

namespace {

TEST(SystemConsole, PumpReadsWaitingLinesIntoAProgressWindowWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
  close(fds[0]);
  // Both lines arrive at once; the writer stays open, so nothing signals an end.
  const std::string lines = "click 70\ncancel\n";
  ASSERT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));

  contract::Logic logic;
  plat::Ui& ui = plat::SystemUi();
  auto window = ui.ShowModeless(logic, nullptr);
  ui.PumpMessages();
  EXPECT_EQ(logic.events, (std::vector<std::string>{"Clicked 70"}));
  // The second line sits in the stream's buffer now, not in the pipe.
  ui.PumpMessages();
  EXPECT_TRUE(window->Closed());
  // Nothing more waits: the pump returns without reading.
  ui.PumpMessages();
  EXPECT_EQ(logic.events, (std::vector<std::string>{"Clicked 70", "Clicked 2"}));
  close(fds[1]);
}

}  // namespace
