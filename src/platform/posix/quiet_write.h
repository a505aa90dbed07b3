// Writing the drivers' operator text to a descriptor the host owns (standard
// error, the terminal) without the host ever paying for a reader that has gone.
#pragma once

#include <cstddef>

namespace plat::posix {

// Writes all `size` bytes to `fd`, going on after interrupted or partial
// writes. False when the write failed (EPIPE: nobody reads any more; EBADF:
// the descriptor is closed). A write into a pipe or socket without a reader
// raises no SIGPIPE in the host: the signal is blocked in the calling thread
// for the write and, when this write raised it, taken back before the old
// mask returns. The host's signal dispositions, any SIGPIPE it had pending
// and errno are as they were.
bool WriteQuietly(int fd, const char* data, std::size_t size);

}  // namespace plat::posix
