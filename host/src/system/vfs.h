// The host's file access: disk paths, RAM disk files ("ramdisk://<disk>/<name>") and memory files.
#pragma once

#include <cinema/filename.h>

#include <maxon/url.h>

#include <string>
#include <vector>

namespace hostfs {

constexpr const char* kRamDiskPrefix = "ramdisk://";
constexpr size_t kMaxFileBytes = size_t(1) << 31;

bool IsRamDiskPath(const std::string& path);
bool ReadAll(const cinema::Filename& name, std::vector<char>& out, std::string* error = nullptr);
bool WriteAll(const cinema::Filename& name, const std::vector<char>& bytes, std::string* error = nullptr);
maxon::IODETECT Detect(const std::string& path);
bool Remove(const std::string& path);

} // namespace hostfs
