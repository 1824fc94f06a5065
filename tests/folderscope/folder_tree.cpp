/*
 * Builds a scratch folder on disk for a test and deletes it again when the object goes. The
 * constructor claims a new root, and the methods that make or change entries resolve their
 * relative name with at() against that root. Standard library and POSIX calls take that path as it
 * is, while Win32 calls need the UTF-16 Windows form from WidePathOf. Failures to create or change
 * an entry are thrown, so a test stops at its setup, while the destructor's file system calls
 * report through an error code instead.
 */
#include "folder_tree.h"

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "win32_api.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folderscope_test {
namespace {

// Going through char8_t makes the path read the bytes as UTF-8; built from plain char, it would
// take them in the system's code page on Windows.
std::filesystem::path FromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::u16string Utf16Of(const std::filesystem::path& path) {
  return path.u16string();
}

// The Windows form of a path of this process.
std::string WindowsPathOf(const std::filesystem::path& path) {
#if defined(_WIN32)
  return Utf8Of(path.lexically_normal().make_preferred());
#else
  // Normalizing first removes "." and ".." parts, so /tmp/a/../b becomes Z:\tmp\b.
  std::string text = Utf8Of(path.lexically_normal());
  for (char& c : text)
    if (c == '/') c = '\\';
  return "Z:" + text;
#endif
}

std::u16string WidePathOf(const std::filesystem::path& path) {
  const std::string windows = WindowsPathOf(path);
  // Off Windows the text with its backslashes is a single path component, so this step only
  // changes the encoding, from UTF-8 to UTF-16.
  return Utf16Of(FromUtf8(windows));
}

}  // namespace

FolderTree::FolderTree() {
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The process id separates test processes running side by side, and the counter, shared by all
    // trees of this process, separates its trees.
    auto candidate = base / ("folderscope-" +
                             std::to_string(
#if defined(_WIN32)
                                 GetCurrentProcessId()
#else
                                 getpid()
#endif
                                     ) +
                             "-" + std::to_string(counter++));
    // False means the folder already exists, perhaps left by an earlier process with the same id,
    // so the next number is tried and its contents are never taken over.
    if (std::filesystem::create_directory(candidate)) {
      root_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

FolderTree::~FolderTree() {
  std::error_code error;
  // Read-only files cannot be removed on Windows, so every attribute goes first.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::u16string wide = WidePathOf(it->path());
    SetFileAttributesW(reinterpret_cast<LPCWSTR>(wide.c_str()), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(root_, error);
}

std::filesystem::path FolderTree::at(const std::string& relative) const {
  // Joining an empty name would leave a separator at the end of the root's path.
  return relative.empty() ? root_ : root_ / FromUtf8(relative);
}

std::string FolderTree::path(const std::string& relative) const {
  return WindowsPathOf(at(relative));
}

void FolderTree::file(const std::string& relative, const std::string& contents) {
  std::ofstream out(at(relative), std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + relative);
}

void FolderTree::folder(const std::string& relative) {
  std::filesystem::create_directories(at(relative));
}

void FolderTree::sizedFile(const std::string& relative, uint64_t size) {
  // resize_file needs an existing file, so an empty one is made first.
  file(relative);
  std::filesystem::resize_file(at(relative), size);
}

void FolderTree::files(const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
#if defined(_WIN32)
    const std::u16string wide = WidePathOf(at(prefix + std::to_string(i)));
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(wide.c_str()), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + prefix);
    CloseHandle(h);
#else
    const int fd = ::open(at(prefix + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + prefix);
    ::close(fd);
#endif
  }
}

void FolderTree::setAttributes(const std::string& relative, uint32_t attributes) {
  const std::u16string wide = WidePathOf(at(relative));
  // The value replaces the whole set of attributes: passing only the hidden bit clears read-only.
  if (!SetFileAttributesW(reinterpret_cast<LPCWSTR>(wide.c_str()), attributes))
    throw std::runtime_error("SetFileAttributesW failed on " + relative);
}

void FolderTree::setModified(const std::string& relative, int64_t fileTime) {
  // Times before 1970 and down to 100 ns are set through each system's own call.
#if defined(_WIN32)
  const std::u16string wide = WidePathOf(at(relative));
  // Backup semantics let a folder be opened too, not only a file.
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(wide.c_str()), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + relative);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) & 0xFFFFFFFFu);
  t.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32);
  const BOOL ok = SetFileTime(h, nullptr, &t, &t);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("SetFileTime failed on " + relative);
#else
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000LL;
  const int64_t ticks = fileTime - kTicksFrom1601To1970;
  int64_t seconds = ticks / kTicksPerSecond;
  int64_t rest = ticks % kTicksPerSecond;
  // Division rounds toward zero, but tv_nsec must not be negative. One tick short of two seconds
  // after 1904 leaves seconds -2082844798 and rest -1, which become -2082844799 and 9999999, that
  // is 999999900 ns.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = static_cast<long>(rest * 100);
  times[1] = times[0];
  if (utimensat(AT_FDCWD, at(relative).c_str(), times, 0) != 0)
    throw std::runtime_error("utimensat failed on " + relative);
#endif
}

}  // namespace folderscope_test
