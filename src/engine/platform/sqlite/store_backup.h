#pragma once
#include <functional>
#include <string>
#include <system_error>

namespace eng {

/// Renames a file; returns the error, or an empty code on success.
using FileRenamer = std::function<std::error_code(const std::string& from, const std::string& to)>;

/// Renames a damaged database at `path`, with its "-wal" and "-shm" files, to a backup next to it
/// (`<path>.damaged-YYYYMMDD-HHMMSS`, numbered when taken; never over an existing file). All or
/// nothing: when a rename fails, what was moved is put back. Returns the backup's path, or an
/// empty text with `reason` set.
std::string moveStoreAside(const std::string& path, const FileRenamer& rename, std::string& reason);

} // namespace eng
