// The console operator on descriptors: the terminal rules (type-ahead,
// Ctrl-D, where prompts go) and writes that never raise SIGPIPE.
#include "platform/posix/fd_console.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/quiet_write.h"

namespace plat::posix {

int StdioInputBuffer::Get() {
  for (;;) {
    errno = 0;
    const int c = std::getc(file_);
    // A signal handler without SA_RESTART interrupts the read; that is no answer.
    if (c == EOF && std::ferror(file_) && errno == EINTR) {
      std::clearerr(file_);
      continue;
    }
    return c;
  }
}

StdioInputBuffer::int_type StdioInputBuffer::underflow() {
  const int c = Get();
  if (c == EOF) return traits_type::eof();
  std::ungetc(c, file_);
  return traits_type::to_int_type(static_cast<char>(c));
}

StdioInputBuffer::int_type StdioInputBuffer::uflow() {
  const int c = Get();
  return c == EOF ? traits_type::eof() : traits_type::to_int_type(static_cast<char>(c));
}

std::streamsize StdioInputBuffer::showmanyc() {
  return static_cast<std::streamsize>(StdioBuffered(file_));
}

QuietOutputBuffer::int_type QuietOutputBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return WriteQuietly(fd_, &byte, 1) ? c : traits_type::eof();
}

std::streamsize QuietOutputBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  return WriteQuietly(fd_, s, static_cast<std::size_t>(n)) ? n : 0;
}

std::size_t StdioBuffered(std::FILE* file) {
#ifdef __GLIBC__
  if (file->_IO_read_ptr < file->_IO_read_end) {
    return static_cast<std::size_t>(file->_IO_read_end - file->_IO_read_ptr);
  }
#else
  (void)file;
#endif
  return 0;
}

int OpenOperatorTerminal(int inputFd, int errorFd) {
  if (::isatty(inputFd) == 0 || ::isatty(errorFd) != 0) return -1;
  // The terminal the answers are typed at; the controlling terminal when it has no name here.
  char name[PATH_MAX];
  const char* path = ::ttyname_r(inputFd, name, sizeof name) == 0 ? name : "/dev/tty";
  return ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

FdConsole::FdConsole(std::FILE* input, int errorFd)
    : input_(input),
      inputFd_(::fileno(input)),
      terminal_(inputFd_ >= 0 && ::isatty(inputFd_) != 0),
      errorFd_(errorFd),
      terminalFd_(OpenOperatorTerminal(inputFd_, errorFd)),
      inBuffer_(input),
      in_(&inBuffer_),
      outBuffer_(OutputFd()),
      out_(&outBuffer_),
      ui_(in_, out_, Behaviour()) {}

FdConsole::~FdConsole() {
  if (terminalFd_ >= 0) ::close(terminalFd_);
}

ConsoleInput FdConsole::Behaviour() {
  ConsoleInput behaviour;
  // A terminal shows what is typed; piped answers are written back after their prompts.
  behaviour.echo = !terminal_;
  behaviour.ready = [this] {
    if (StdioBuffered(input_) > 0) return true;
    pollfd waiting{inputFd_, POLLIN, 0};
    // An ended pipe polls as ready too: the read then sees its end.
    return ::poll(&waiting, 1, 0) > 0;
  };
  if (terminal_) {
    behaviour.discardTypeAhead = [this] {
      ::tcflush(inputFd_, TCIFLUSH);
      ::__fpurge(input_);
    };
    behaviour.resumeAfterEnd = [this] {
      // A read error (EIO) or a hang-up: nobody can type here any more.
      const bool failed = std::ferror(input_) != 0;
      // stdio keeps an end of file once seen; the next window must read the terminal afresh.
      std::clearerr(input_);
      pollfd line{inputFd_, POLLIN, 0};
      const bool hungUp =
          ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      return !failed && !hungUp;
    };
  }
  return behaviour;
}

}  // namespace plat::posix
