#include "platform/file.h"

#include <windows.h>

namespace plat {

bool CommitFile(const std::filesystem::path& written, const std::filesystem::path& target,
                std::error_code& error) {
  error.clear();
  // Write-through returns only once the move is on the disk; replacing a
  // read-only target fails, as writing into it would.
  if (!::MoveFileExW(written.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error.assign(static_cast<int>(::GetLastError()), std::system_category());
    ::DeleteFileW(written.c_str());
    return false;
  }
  return true;
}

}  // namespace plat
