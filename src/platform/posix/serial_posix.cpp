// plat::SystemSerial() on Linux: termios devices under /dev, opened
// exclusively, in raw mode, with poll()-bounded reads and writes.
#include "platform/posix/serial_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/posix/quiet_write.h"
#include "platform/posix/serial_posix_rate.h"
#include "platform/serial.h"
#include "platform/utf.h"

namespace plat::posix {
namespace {

// Every rate termios has a constant for; others go through termios2.
constexpr std::pair<long, speed_t> kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedFor(long baud) {
  for (const auto& [rate, speed] : kRates)
    if (rate == baud) return speed;
  return std::nullopt;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A whole decimal number of at most 9 digits (every rate fits).
std::optional<long> Decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool Contains(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
    // Keys start a word and are matched in either case.
    if ((at == 0 || text[at - 1] == ' ') && EqualsNoCase(text.substr(at, key.size()), key))
      return true;
  }
  return false;
}

// The value in quotes, control and non-ASCII bytes (a damaged settings file) shown as '?'.
std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) out += c >= ' ' && c <= '~' ? c : '?';
  return out + "\"";
}

}  // namespace

LineMode ParseMode(std::string_view mode, std::vector<std::string>& notes) {
  LineMode parsed;
  std::size_t pos = 0;
  while (pos < mode.size()) {
    if (mode[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = mode.find(' ', pos);
    if (end == std::string_view::npos) end = mode.size();
    const std::string_view token = mode.substr(pos, end - pos);
    pos = end;

    const std::size_t eq = token.find('=');
    if (eq == std::string_view::npos) {
      notes.push_back("The port setting " + Quoted(token) + " is not understood and is ignored.");
      continue;
    }
    const std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);
    // Each key sets its field, or clears it when its value is not usable.
    auto unusable = [&](const char* field) {
      notes.push_back(std::string("The ") + field + " " + Quoted(value) +
                      " cannot be used; the port keeps its current " + field + ".");
    };
    if (EqualsNoCase(key, "baud")) {
      parsed.baud = Decimal(value);
      if (parsed.baud && *parsed.baud <= 0) parsed.baud.reset();
      if (!parsed.baud) unusable("bit rate");
    } else if (EqualsNoCase(key, "parity")) {
      parsed.parity.reset();
      if (EqualsNoCase(value, "n"))
        parsed.parity = 'N';
      else if (EqualsNoCase(value, "e"))
        parsed.parity = 'E';
      else if (EqualsNoCase(value, "o"))
        parsed.parity = 'O';
      else
        unusable("parity");
    } else if (EqualsNoCase(key, "data")) {
      parsed.dataBits.reset();
      if (value.size() == 1 && value[0] >= '5' && value[0] <= '8')
        parsed.dataBits = value[0] - '0';
      else
        unusable("data bits");
    } else if (EqualsNoCase(key, "stop")) {
      parsed.stopBits.reset();
      if (value == "1")
        parsed.stopBits = StopBits::One;
      else if (value == "1.5")
        parsed.stopBits = StopBits::OnePointFive;
      else if (value == "2")
        parsed.stopBits = StopBits::Two;
      else
        unusable("stop bits");
    } else {
      notes.push_back("The port setting " + Quoted(key) + " is not known and is ignored.");
    }
  }
  // A key that is missing altogether (a zero parity byte ends the text early).
  const std::pair<bool, const char*> given[] = {
      {Contains(mode, "baud="), "bit rate"},
      {Contains(mode, "parity="), "parity"},
      {Contains(mode, "data="), "data bits"},
      {Contains(mode, "stop="), "stop bits"},
  };
  for (const auto& [present, field] : given) {
    if (!present)
      notes.push_back(std::string("The port settings give no ") + field +
                      "; the port keeps its current " + field + ".");
  }
  return parsed;
}

void ApplyLineMode(const LineMode& mode, termios& tio, std::vector<std::string>& notes) {
  // cfmakeraw sets 8 bits without parity: what the mode string leaves out stays as it was.
  constexpr tcflag_t kFrame = CSIZE | PARENB | PARODD | CSTOPB;
  const tcflag_t frame = tio.c_cflag & kFrame;
  cfmakeraw(&tio);
  tio.c_cflag = (tio.c_cflag & ~kFrame) | frame;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);
  // CLOCAL: the instruments drive no carrier line; a read must not wait for one.
  tio.c_cflag |= CLOCAL | CREAD;
  if (mode.dataBits) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    tio.c_cflag |= kSizes[std::clamp(*mode.dataBits, 5, 8) - 5];
  }
  if (mode.parity) {
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (*mode.parity == 'E') tio.c_cflag |= PARENB;
    if (*mode.parity == 'O') tio.c_cflag |= PARENB | PARODD;
  }
  if (mode.stopBits) {
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    if (*mode.stopBits != StopBits::One) tio.c_cflag |= CSTOPB;
    // Two stop bits give the receiver at least the 1.5 it expects.
    if (*mode.stopBits == StopBits::OnePointFive)
      notes.push_back("1.5 stop bits do not exist here; two stop bits are used.");
  }
  // Reads are bounded by poll(); a read after it returns the byte at once.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (mode.baud) {
    if (const auto speed = SpeedFor(*mode.baud)) {
      cfsetispeed(&tio, *speed);
      cfsetospeed(&tio, *speed);
    }
  }
}

bool NeedsCustomRate(const LineMode& mode) {
  return mode.baud && !SpeedFor(*mode.baud);
}

std::string DevicePath(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  return "/dev/" + std::string(name);
}

std::string OpenErrorText(int code, std::string_view path, std::string_view group) {
  std::string text = std::string(path) + ": " + std::strerror(code) + ".";
  if (code != EACCES) return text;
  if (group.empty()) return text + " Ask the administrator for read and write access to it.";
  const std::string name(group);
  return text + " The device belongs to the group " + name +
         ": add your user to it (sudo usermod -aG " + name + " $USER) and log in again.";
}

std::string DeviceGroup(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0) return {};
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(4096);
  while (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < 1 << 20) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->gr_name != nullptr ? std::string(found->gr_name)
                                                       : std::string();
}

bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Compare the runs as numbers without converting: skip leading zeros, then length, then
      // digits.
      std::size_t zi = i, zj = j;
      while (zi + 1 < ei && a[zi] == '0') ++zi;
      while (zj + 1 < ej && b[zj] == '0') ++zj;
      if (ei - zi != ej - zj) return ei - zi < ej - zj;
      const int digits = a.substr(zi, ei - zi).compare(b.substr(zj, ej - zj));
      if (digits != 0) return digits < 0;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Equal under the natural order ("ttyS01", "ttyS1"): plain text order keeps the sort stable.
  return a < b;
}

bool IsRealSerialPort(const TtyEntry& entry) {
  if (!entry.hasDevice) return false;
  // Type 0 is "unknown": the 8250 driver found no UART at that slot.
  if (entry.type) return *entry.type != 0;
  if (entry.driver == "serial8250") return entry.port.value_or(0) != 0;
  return true;
}

namespace {

// Up to 63 bytes of a sysfs attribute, without its trailing newline.
std::optional<std::string> ReadAttribute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string value(buffer, static_cast<std::size_t>(n));
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// Decimal or 0x-prefixed hexadecimal, as sysfs writes them.
std::optional<unsigned long> Number(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::string_view digits = *text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  unsigned long value = 0;
  for (char c : digits) {
    int d;
    if (IsDigit(c))
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
  }
  return value;
}

}  // namespace

// Without a registry the port list comes from sysfs: every tty class entry
// with a `device` link (USB adapters, on-board and PCI UARTs), minus the 8250
// driver's placeholders (type 0, or no I/O port when the type is unreadable).
// Nothing is opened, so listing never disturbs a port in use or hangs on one.
// Names are given without "/dev/" and sorted naturally, so the list is stable
// whatever order the directory returns.
std::vector<std::string> ListSerialPorts(const std::string& sysClassTty) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(sysClassTty.c_str());
  if (dir == nullptr) return names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string base = sysClassTty + "/" + name;
    TtyEntry entry;
    entry.name = name;
    struct stat st {};
    entry.hasDevice = ::stat((base + "/device").c_str(), &st) == 0;
    if (!entry.hasDevice) continue;
    char link[256];
    const ssize_t n = ::readlink((base + "/device/driver").c_str(), link, sizeof link - 1);
    if (n > 0) {
      const std::string target(link, static_cast<std::size_t>(n));
      entry.driver = target.substr(target.find_last_of('/') + 1);
    }
    if (auto type = Number(ReadAttribute(base + "/type"))) entry.type = static_cast<long>(*type);
    entry.port = Number(ReadAttribute(base + "/port"));
    if (IsRealSerialPort(entry)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  return names;
}

namespace {

std::u16string Widen(std::string_view bytes) {
  std::u16string wide;
  for (unsigned char c : bytes) wide.push_back(c);
  return wide;
}

std::u16string ErrorText(int code) {
  return Utf8ToUtf16(std::strerror(code));
}

int MillisUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::chrono::steady_clock::time_point DeadlineAfter(std::uint64_t ms) {
  // Beyond a day the wait is as good as endless; the cap keeps the arithmetic in range.
  return std::chrono::steady_clock::now() +
         std::chrono::milliseconds(std::min<std::uint64_t>(ms, 86'400'000));
}

// One line on standard error when a port opens with less than its settings
// asked for; a standard error nobody reads costs the host nothing.
void TellOperator(const std::string& port, const std::vector<std::string>& notes) {
  std::string line = "Port " + port + ":";
  for (const std::string& note : notes) line += " " + note;
  line += "\n";
  WriteQuietly(STDERR_FILENO, line.data(), line.size());
}

class TermiosDevice : public SerialDevice {
 public:
  TermiosDevice(int fd, const SerialTimeouts& timeouts) : fd_(fd), timeouts_(timeouts) {}
  ~TermiosDevice() override {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  void SetTimeouts(const SerialTimeouts& timeouts) override { timeouts_ = timeouts; }

  bool ReadByte(std::uint8_t& byte) override {
    const auto deadline =
        DeadlineAfter(std::uint64_t{timeouts_.readTotalConstant} + timeouts_.readTotalMultiplier);
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, MillisUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !(p.revents & POLLIN)) return false;
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      return n == 1;
    }
  }

  std::size_t Write(const std::uint8_t* data, std::size_t size) override {
    if (data == nullptr || size == 0) return 0;
    const auto deadline = DeadlineAfter(std::uint64_t{timeouts_.writeTotalConstant} +
                                        std::uint64_t{timeouts_.writeTotalMultiplier} * size);
    // Non-blocking for the write only, so a full output queue cannot hold it past its deadline.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) return 0;
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) break;
      const int wait = MillisUntil(deadline);
      if (wait == 0) break;
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, wait) < 0 && errno != EINTR) break;
    }
    ::fcntl(fd_, F_SETFL, flags);
    return done;
  }

  // Discard only: a drain would wait for the transmitter.
  void PurgeReceive() override { ::tcflush(fd_, TCIFLUSH); }

 private:
  int fd_;
  SerialTimeouts timeouts_;
};

class TermiosSystem : public SerialSystem {
 public:
  std::unique_ptr<SerialDevice> Open(std::u16string_view name, std::string_view mode,
                                     const SerialTimeouts& timeouts,
                                     std::u16string& error) override {
    std::string narrowName;
    for (char16_t unit : name) {
      // Port names are ASCII; anything else (or a zero) cannot name a device.
      if (unit == 0 || unit > 0x7F) {
        error = ErrorText(ENOENT);
        return nullptr;
      }
      narrowName.push_back(static_cast<char>(unit));
    }
    if (narrowName.empty()) {
      error = ErrorText(ENOENT);
      return nullptr;
    }
    std::vector<std::string> notes;
    const LineMode lineMode = ParseMode(mode, notes);

    // The operator is told which device failed, not only the stored name.
    const std::string path = DevicePath(narrowName);
    const auto refusal = [&path](int code) {
      return Utf8ToUtf16(OpenErrorText(code, path, code == EACCES ? DeviceGroup(path) : ""));
    };
    // O_NONBLOCK: do not wait for a carrier on open; cleared once the line is ours.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = refusal(errno);
      return nullptr;
    }
    auto fail = [&](int code) {
      ::close(fd);
      error = refusal(code);
      return nullptr;
    };
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(errno);  // not a terminal
    // TIOCEXCL keeps out other openers, but not root; the lock keeps out every
    // other program that opens the port the same way.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    // Queue sizes (2000 in, 1000 out) have no termios counterpart; the kernel's are larger.
    // As on Windows, the port opens with whatever part of its settings it takes.
    ApplyLineMode(lineMode, tio, notes);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
      notes.push_back("The port refuses its line settings (" + std::string(std::strerror(errno)) +
                      "); it keeps its current ones.");
    if (NeedsCustomRate(lineMode)) {
      if (const int code = SetCustomRate(fd, *lineMode.baud); code != 0)
        notes.push_back("The port refuses " + std::to_string(*lineMode.baud) + " bit/s (" +
                        std::strerror(code) + "); it keeps its current bit rate.");
    }
    if (!notes.empty()) TellOperator(narrowName, notes);
    return std::make_unique<TermiosDevice>(fd, timeouts);
  }

  int EnumeratePorts(std::vector<std::u16string>& names) override {
    int count = 0;
    for (const auto& name : ListSerialPorts("/sys/class/tty")) {
      names.push_back(Widen(name));
      ++count;
    }
    return count;
  }
};

}  // namespace
}  // namespace plat::posix

namespace plat {

SerialSystem& SystemSerial() {
  static posix::TermiosSystem system;
  return system;
}

}  // namespace plat
