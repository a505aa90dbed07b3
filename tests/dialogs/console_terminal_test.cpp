// The console operator on descriptors, as the Linux deliverables run it: a
// pseudo-terminal stands in for the operator's terminal (the test types at
// its master side and reads what the console shows there), pipes for piped
// answers and for a standard error nobody reads. The console runs on a thread
// of its own whenever it must wait for the person; the test answers only once
// the prompt has appeared on the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/posix/fd_console.h"
#include "platform/posix/quiet_write.h"
#include "recording_logic.h"
#include "support/form_contract.h"

namespace {

using plat::Buttons;
using plat::posix::FdConsole;

constexpr int kPatienceMs = 20000;  // only a wrong or hung console waits this long

// A pseudo-terminal: the console reads (and may write) its slave side.
class OperatorTerminal {
 public:
  OperatorTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ >= 0) input_ = ::fdopen(::dup(slave_), "r");
  }
  ~OperatorTerminal() {
    HangUp();
    if (input_ != nullptr) std::fclose(input_);
    if (slave_ >= 0) ::close(slave_);
  }
  OperatorTerminal(const OperatorTerminal&) = delete;
  OperatorTerminal& operator=(const OperatorTerminal&) = delete;

  bool Ready() const { return input_ != nullptr; }
  std::FILE* Input() const { return input_; }
  int Slave() const { return slave_; }

  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits until what was typed has reached the console's side of the terminal.
  bool Arrived() const {
    pollfd p{slave_, POLLIN, 0};
    return ::poll(&p, 1, kPatienceMs) == 1;
  }
  // Reads what the console shows until `text` has appeared after what was seen before.
  bool WaitFor(const std::string& text) {
    for (;;) {
      const std::size_t at = shown_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, kPatienceMs) != 1) return false;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* input_ = nullptr;
  std::string shown_;
  std::size_t seen_ = 0;
};

// A window open on a thread of its own, as the host's thread waits in it.
// Leaving the test early hangs the terminal up, which ends every wait.
template <typename T>
class Showing {
 public:
  template <typename Window>
  Showing(OperatorTerminal& terminal, Window window)
      : terminal_(terminal), result_(std::async(std::launch::async, std::move(window))) {}
  ~Showing() {
    if (!result_.valid()) return;
    terminal_.HangUp();
    result_.wait();
  }
  Showing(const Showing&) = delete;
  Showing& operator=(const Showing&) = delete;

  T Result() {
    if (result_.wait_for(std::chrono::milliseconds(kPatienceMs)) != std::future_status::ready) {
      ADD_FAILURE() << "the window never ended";
      terminal_.HangUp();
    }
    return result_.get();
  }

 private:
  OperatorTerminal& terminal_;
  std::future<T> result_;
};

const form::DialogTemplate& Note() {
  static const form::DialogTemplate note{
      7001,
      u"Note",
      100,
      50,
      u"MS Sans Serif",
      8,
      {form::Control{1, form::Kind::DefaultButton, u"OK", 10, 10, 50, 14, form::kNone, {}},
       form::Control{2, form::Kind::Button, u"Cancel", 70, 10, 50, 14, form::kNone, {}}}};
  return note;
}

// "Place White Tile on Port" must wait for an answer given after it
// appeared: what was typed before any window (a second Enter, a whole line
// in stdio's buffer) is dropped, at the terminal and in the stream.
TEST(TerminalConsole, WhatWasTypedBeforeAWindowDoesNotAnswerIt) {
  struct Case {
    const char* what;
    std::function<void(OperatorTerminal&)> typeAhead;
    std::function<int(plat::Ui&)> window;
    const char* prompt;
  };
  std::vector<std::string> log;
  dialogs_test::RecordingLogic note(Note(), "note", log);
  const auto box = [](plat::Ui& ui) {
    return ui.MessageBox(nullptr, u"Place White Tile on Port", u"Calibration", Buttons::OkCancel);
  };
  const auto dialog = [&note](plat::Ui& ui) { return ui.RunModal(note, nullptr); };
  const auto enterInTheTerminal = [](OperatorTerminal& t) {
    t.Type("\n");
    ASSERT_TRUE(t.Arrived());
  };
  const Case cases[] = {
      {"Enter waiting at the terminal, then a box", enterInTheTerminal, box, "Cancel > "},
      {"a line waiting at the terminal, then a dialog",
       [](OperatorTerminal& t) {
         t.Type("ok\n");
         ASSERT_TRUE(t.Arrived());
       },
       dialog, "> "},
      {"Enter already in the stream's buffer, then a box",
       [](OperatorTerminal& t) { ASSERT_EQ(std::ungetc('\n', t.Input()), '\n'); }, box,
       "Cancel > "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OperatorTerminal terminal;
    ASSERT_TRUE(terminal.Ready());
    FdConsole console(terminal.Input(), terminal.Slave());
    c.typeAhead(terminal);
    Showing<int> window(terminal, [&] { return c.window(console.Ui()); });
    ASSERT_TRUE(terminal.WaitFor(c.prompt));
    terminal.Type("cancel\n");
    EXPECT_EQ(window.Result(), form::kIdCancel);
    EXPECT_FALSE(console.Ui().InputClosed());
  }
}

// Ctrl-D at the terminal is the operator's Escape for the window that waits;
// the next window still hears the operator.
TEST(TerminalConsole, CtrlDIsEscapeForThatWindowOnly) {
  OperatorTerminal terminal;
  ASSERT_TRUE(terminal.Ready());
  FdConsole console(terminal.Input(), terminal.Slave());
  plat::ConsoleUi& ui = console.Ui();

  Showing<int> first(
      terminal, [&] { return ui.MessageBox(nullptr, u"Calibrate now?", u"TVK", Buttons::YesNo); });
  ASSERT_TRUE(terminal.WaitFor("[Yes] / No > "));
  terminal.Type("\x04");
  EXPECT_EQ(first.Result(), form::kIdNo);
  EXPECT_FALSE(ui.InputClosed());

  // A dialog likewise: Ctrl-D is its Cancel.
  std::vector<std::string> log;
  dialogs_test::RecordingLogic note(Note(), "note", log);
  Showing<int> second(terminal, [&] { return ui.RunModal(note, nullptr); });
  ASSERT_TRUE(terminal.WaitFor("> "));
  terminal.Type("\x04");
  EXPECT_EQ(second.Result(), form::kIdCancel);

  Showing<int> third(terminal, [&] {
    return ui.MessageBox(nullptr, u"Place White Tile on Port", u"Calibration", Buttons::OkCancel);
  });
  ASSERT_TRUE(terminal.WaitFor("[OK] / Cancel > "));
  terminal.Type("ok\n");
  EXPECT_EQ(third.Result(), form::kIdOk);
}

// A terminal that hangs up (the master side closed, as a dropped session)
// cannot answer any more: the waiting window gets Escape and every later one
// too, without reading or waiting again.
TEST(TerminalConsole, AHungUpTerminalEndsTheInputForGood) {
  OperatorTerminal terminal;
  ASSERT_TRUE(terminal.Ready());
  FdConsole console(terminal.Input(), terminal.Slave());
  plat::ConsoleUi& ui = console.Ui();
  Showing<int> waiting(terminal,
                       [&] { return ui.MessageBox(nullptr, u"t", u"c", Buttons::OkCancel); });
  ASSERT_TRUE(terminal.WaitFor("[OK] / Cancel > "));
  terminal.HangUp();
  EXPECT_EQ(waiting.Result(), form::kIdCancel);
  EXPECT_TRUE(ui.InputClosed());
  EXPECT_EQ(ui.MessageBox(nullptr, u"t", u"c", Buttons::YesNo), form::kIdNo);
}

// Where the prompts go, by what standard input and standard error are.
TEST(TerminalConsole, PromptsReachThePersonAnswering) {
  OperatorTerminal terminal;
  ASSERT_TRUE(terminal.Ready());
  int log[2];
  ASSERT_EQ(::pipe2(log, O_NONBLOCK), 0);
  {
    // Standard error redirected (2>log): the terminal still shows the box.
    FdConsole console(terminal.Input(), log[1]);
    EXPECT_NE(console.OutputFd(), log[1]);
    Showing<int> box(terminal, [&] {
      return console.Ui().MessageBox(nullptr, u"Place White Tile on Port", u"Calibration",
                                     Buttons::OkCancel);
    });
    ASSERT_TRUE(terminal.WaitFor("*** Calibration ***"));
    ASSERT_TRUE(terminal.WaitFor("Place White Tile on Port"));
    ASSERT_TRUE(terminal.WaitFor("[OK] / Cancel > "));
    terminal.Type("ok\n");
    EXPECT_EQ(box.Result(), form::kIdOk);
    char byte = 0;
    EXPECT_EQ(::read(log[0], &byte, 1), -1) << "nothing went to standard error";
  }
  {
    // Piped answers: the transcript stays on standard error, answers written back.
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    ASSERT_EQ(::write(answers[1], "c\n", 2), 2);
    ::close(answers[1]);
    std::FILE* input = ::fdopen(answers[0], "r");
    ASSERT_NE(input, nullptr);
    {
      FdConsole console(input, log[1]);
      EXPECT_EQ(console.OutputFd(), log[1]);
      EXPECT_EQ(console.Ui().MessageBox(nullptr, u"Text", u"Caption", Buttons::OkCancel),
                form::kIdCancel);
    }
    std::fclose(input);
    char text[256];
    const ssize_t n = ::read(log[0], text, sizeof text);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)),
              "\n*** Caption ***\nText\n[OK] / Cancel > c\n");
  }
  ::close(log[0]);
  ::close(log[1]);
}

// Piped answers: read in order although all are there before the first
// window; their end answers the windows that wait with Escape, and leaves a
// progress window (which waits for nothing) to its work.
TEST(PipedConsole, AnswersKeepTheirOrderAndTheirEndStopsNoWork) {
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  const std::string lines = "\nn\n";
  ASSERT_EQ(::write(answers[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(answers[1]);
  std::FILE* input = ::fdopen(answers[0], "r");
  ASSERT_NE(input, nullptr);
  int log[2];
  ASSERT_EQ(::pipe2(log, O_NONBLOCK), 0);
  {
    FdConsole console(input, log[1]);
    plat::ConsoleUi& ui = console.Ui();
    EXPECT_EQ(ui.MessageBox(nullptr, u"a", u"c", Buttons::OkCancel), form::kIdOk);
    EXPECT_EQ(ui.MessageBox(nullptr, u"b", u"c", Buttons::YesNo), form::kIdNo);

    contract::Logic logic;
    auto progress = ui.ShowModeless(logic, nullptr);
    ui.PumpMessages();  // reads the end of the input
    ui.PumpMessages();
    EXPECT_TRUE(console.Ui().InputClosed());
    EXPECT_FALSE(progress->Closed());
    EXPECT_TRUE(logic.events.empty());
    progress.reset();
    EXPECT_EQ(ui.MessageBox(nullptr, u"c", u"c", Buttons::OkCancel), form::kIdCancel);
  }
  std::fclose(input);
  ::close(log[0]);
  ::close(log[1]);
}

// Restores the thread's signal mask and SIGPIPE's disposition on every way out.
struct SignalState {
  SignalState() {
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    sigaction(SIGPIPE, nullptr, &action);
  }
  ~SignalState() {
    sigaction(SIGPIPE, &action, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  sigset_t mask;
  struct sigaction action;
};

bool PipeSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// Standard error whose reader has gone: the host keeps running with
// SIGPIPE's default action (which would end it), the console still answers
// from its input, and no signal is left behind.
TEST(QuietConsole, AStandardErrorNobodyReadsNeverEndsTheHost) {
  SignalState restore;
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &defaults, nullptr), 0);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr), 0);

  int gone[2];
  ASSERT_EQ(::pipe(gone), 0);
  ::close(gone[0]);
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  ASSERT_EQ(::write(answers[1], "ok\n", 3), 3);
  ::close(answers[1]);
  std::FILE* input = ::fdopen(answers[0], "r");
  ASSERT_NE(input, nullptr);
  {
    FdConsole console(input, gone[1]);
    EXPECT_EQ(console.Ui().MessageBox(nullptr, u"Text", u"Caption", Buttons::OkCancel),
              form::kIdOk);
  }
  std::fclose(input);
  errno = EINVAL;
  EXPECT_FALSE(plat::posix::WriteQuietly(gone[1], "x", 1));
  EXPECT_EQ(errno, EINVAL) << "the host's errno is left as it was";
  EXPECT_FALSE(PipeSignalPending());
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);

  // A SIGPIPE the host had waiting (blocked) is its own and stays waiting.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr), 0);
  ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
  EXPECT_FALSE(plat::posix::WriteQuietly(gone[1], "x", 1));
  EXPECT_TRUE(PipeSignalPending());
  const timespec none{0, 0};
  EXPECT_EQ(sigtimedwait(&pipeOnly, nullptr, &none), SIGPIPE);
  ::close(gone[1]);
}

}  // namespace
