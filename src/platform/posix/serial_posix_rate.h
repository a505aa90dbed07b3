// Bit rates without a termios constant (14400, 250000, ...), set through the
// kernel's termios2 and BOTHER. Kept apart because <asm/termbits.h> and the C
// library's <termios.h> cannot share a translation unit.
#pragma once

namespace plat::posix {

// Sets input and output rate of the open terminal `fd` to `baud` bits per
// second, other settings unchanged. Returns 0, or the errno of the refusal.
int SetCustomRate(int fd, long baud);

// The output rate of the open terminal `fd` in bits per second, or -1.
long ReadRate(int fd);

}  // namespace plat::posix
