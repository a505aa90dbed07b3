// POSIX file-system helpers for tests that need a FIFO or a full disk; on
// other systems they do nothing (the tests that use them skip there).
#pragma once

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

namespace test_support {

#if __has_include(<sys/resource.h>)
inline int MakeFifo(const char* path) { return ::mkfifo(path, 0600); }

// While alive, files of this process cannot grow past `bytes`: a write past it
// fails as on a full disk (EFBIG; the signal that would end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};
#else
inline int MakeFifo(const char*) { return -1; }
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long) {}
};
#endif

}  // namespace test_support
