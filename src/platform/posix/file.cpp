#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace plat {

namespace {

bool SyncPath(const std::filesystem::path& path, int flags, std::error_code& error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  if (!synced) error.assign(errno, std::generic_category());
  ::close(fd);
  return synced;
}

}  // namespace

bool CommitFile(const std::filesystem::path& written, const std::filesystem::path& target,
                std::error_code& error) {
  error.clear();
  if (!SyncPath(written, O_RDONLY, error) || std::rename(written.c_str(), target.c_str()) != 0) {
    if (!error) error.assign(errno, std::generic_category());
    ::unlink(written.c_str());
    return false;
  }
  // The rename itself lives in the directory; a failure to sync it loses
  // nothing that was there before, so it does not fail the save.
  std::error_code ignored;
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  (void)SyncPath(folder, O_RDONLY | O_DIRECTORY, ignored);
  return true;
}

}  // namespace plat
