// Replacing a small file whole, so that a crash or a full disk leaves either
// the old content or the new, never an empty or half-written file.
#pragma once

#include <filesystem>
#include <system_error>

namespace plat {

// Makes the bytes of `written` durable, then puts it in place of `target` in
// one step (an existing target is replaced). Both lie in the same directory.
// False with `error` set when either step fails; `written` is then removed.
bool CommitFile(const std::filesystem::path& written, const std::filesystem::path& target,
                std::error_code& error);

}  // namespace plat
