#include "platform/posix/serial_posix_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <climits>

namespace plat::posix {

int SetCustomRate(int fd, long baud) {
  if (baud <= 0 || baud > static_cast<long>(UINT_MAX)) return EINVAL;
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  // A UART driver sets the nearest rate its clock allows, as on Windows.
  return ::ioctl(fd, TCSETS2, &tio) == 0 ? 0 : errno;
}

long ReadRate(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<long>(tio.c_ospeed);
}

}  // namespace plat::posix
