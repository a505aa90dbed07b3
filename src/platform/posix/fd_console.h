// The console operator on the process's own descriptors: answers read from a
// stdio stream (standard input in the deliverables), prompts written to a
// descriptor (standard error, or the operator's terminal).
#pragma once

#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>

#include "platform/console/console_ui.h"

namespace plat::posix {

// Reads through the stdio stream, so lines stdio has already taken in (the
// host's own reads included) come in order and none are read behind its back.
class StdioInputBuffer : public std::streambuf {
 public:
  explicit StdioInputBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type underflow() override;
  int_type uflow() override;
  std::streamsize showmanyc() override;

 private:
  int Get();
  std::FILE* file_;
};

// Unbuffered output through WriteQuietly: a reader that has gone costs the
// host nothing; the stream just goes bad and stays quiet.
class QuietOutputBuffer : public std::streambuf {
 public:
  explicit QuietOutputBuffer(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  int fd_;
};

// Bytes the stdio stream holds that a read would return without asking the
// system: what the operator has typed or piped ahead into its buffer.
std::size_t StdioBuffered(std::FILE* file);

// The descriptor the prompts go to: `errorFd`, unless the answers come from
// a terminal and `errorFd` is not one (redirected to a file, a pipe or
// closed): then the terminal the answers come from, opened for writing, so
// the person answering sees what is asked. -1 when no terminal was opened.
int OpenOperatorTerminal(int inputFd, int errorFd);

class FdConsole {
 public:
  // `input` is read, never closed. When it is a terminal the console drops
  // what was typed before each window, and Ctrl-D is Escape for the window
  // waiting; a pipe or file ends for good, and so does a terminal that hangs up.
  FdConsole(std::FILE* input, int errorFd);
  ~FdConsole();
  FdConsole(const FdConsole&) = delete;
  FdConsole& operator=(const FdConsole&) = delete;

  ConsoleUi& Ui() { return ui_; }
  // Where the prompts go.
  int OutputFd() const { return terminalFd_ >= 0 ? terminalFd_ : errorFd_; }

 private:
  ConsoleInput Behaviour();

  std::FILE* input_;
  int inputFd_;
  bool terminal_;
  int errorFd_;
  int terminalFd_;
  StdioInputBuffer inBuffer_;
  std::istream in_;
  QuietOutputBuffer outBuffer_;
  std::ostream out_;
  ConsoleUi ui_;
};

}  // namespace plat::posix
