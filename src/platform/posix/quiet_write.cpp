// Writes that never raise SIGPIPE in the host. The signal's disposition is
// process-wide and belongs to the host, so it is not touched; the signal is
// blocked for this thread only while the driver writes, and a SIGPIPE that
// the write itself raised (it is sent to the writing thread) is taken back.
#include "platform/posix/quiet_write.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace plat::posix {

bool WriteQuietly(int fd, const char* data, std::size_t size) {
  const int savedErrno = errno;
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t oldMask;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &oldMask);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  // A SIGPIPE the host already had waiting is its own; it is left alone.
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

  bool written = true;
  int failure = 0;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor: wait until it takes more, as a blocking one would.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    written = false;
    failure = n < 0 ? errno : EIO;
    break;
  }

  if (failure == EPIPE && !pendingBefore) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  errno = savedErrno;
  return written;
}

}  // namespace plat::posix
