// Real folders for the file list's tests, made in the temporary folder and removed afterwards,
// with their paths as the plug-in sees them: Windows paths in UTF-8 (Z:\... on the native build).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace folderscope_test {

class FolderTree {
 public:
  FolderTree();
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // The Windows path of the tree's root, or of `relative` (UTF-8, '/' between folders) inside it.
  std::string path(const std::string& relative = "") const;

  void file(const std::string& relative, const std::string& contents = "");
  void folder(const std::string& relative);
  // A file of `size` bytes with nothing written (sparse where the file system allows).
  void sizedFile(const std::string& relative, uint64_t size);
  // Many empty files named prefix0 .. prefix(count-1).
  void files(const std::string& prefix, int count);
  // SetFileAttributesW; the tree clears them again before it is removed.
  void setAttributes(const std::string& relative, uint32_t attributes);
  // The file's modification time (and so its access time), in 100-ns units since 1601-01-01.
  void setModified(const std::string& relative, int64_t fileTime);

 private:
  std::filesystem::path at(const std::string& relative) const;
  std::filesystem::path root_;
};

// File times of host dates: seconds since 1904-01-01 plus 100-ns ticks.
inline constexpr int64_t kTicksPerSecond = 10000000;
inline constexpr int64_t kSecondsFrom1601To1904 = 9561628800;
inline constexpr int64_t FileTimeOfHostDate(int64_t seconds, int64_t ticks = 0) {
  return (kSecondsFrom1601To1904 + seconds) * kTicksPerSecond + ticks;
}

}  // namespace folderscope_test
