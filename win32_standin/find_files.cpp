// KERNEL32's find-file functions over Linux folders, as Wine gives them: drive Z: is the Linux
// root, "." and ".." come first (except at a drive root), the other names follow in ordinal order
// of their upper-cased UTF-16 text (Win32's table), /dev, /proc and /sys are left out, and the
// listing is a snapshot taken by the first call.
// Attributes as Wine derives them: ARCHIVE for every file (never NORMAL), DIRECTORY, READONLY when
// no write bit is set, HIDDEN for dot names, and HIDDEN or SYSTEM kept in the user.DOSATTRIB
// extended attribute, where SetFileAttributesW puts them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cp1252_table.h"
#include "module_table.h"
#include "standin_find_control.h"
#include "upper_case_table.h"

namespace {

constexpr char kDosAttributes[] = "user.DOSATTRIB";
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kTicksFrom1601To1970 = 116444736000000000LL;

// --- Text ---------------------------------------------------------------------------------------

// UTF-8 to UTF-16, appended to `out`, with ill-formed sequences replaced as Wine replaces them
// in Linux names: one U+FFFD for each lead byte with the continuation bytes that followed it
// before the sequence went wrong. A lead byte needs 1 (C2-DF), 2 (E0-EF) or 3 (F0-F4) of them;
// any other byte that is not ASCII stands alone. A sequence the name ends before takes the rest
// of the name with it, whatever that is. The first continuation byte is taken even when it shows
// an overlong form, a surrogate or a value beyond U+10FFFF; the bytes after it then start again.
void AppendUtf16FromUtf8(const char* bytes, size_t n, std::u16string* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  const auto isContinuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i++];
    char32_t cp = 0xFFFD;
    const size_t extra = c >= 0xC2 && c <= 0xDF   ? 1
                         : c >= 0xE0 && c <= 0xEF ? 2
                         : c >= 0xF0 && c <= 0xF4 ? 3
                                                  : 0;
    if (c < 0x80) {
      cp = c;
    } else if (extra != 0 && n - i < extra) {
      i = n;
    } else if (extra != 0 && isContinuation(s[i])) {
      char32_t value = ((c & (0x3F >> extra)) << 6) | (s[i++] & 0x3F);
      const bool wrong = extra == 2   ? value < 0x20 || (value >= 0x360 && value < 0x380)
                         : extra == 3 ? value < 0x10 || value >= 0x110
                                      : false;
      size_t k = 1;
      for (; !wrong && k < extra && isContinuation(s[i]); ++k)
        value = (value << 6) | (s[i++] & 0x3F);
      if (!wrong && k == extra) cp = value;
    }
    if (cp >= 0x10000) {
      out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
}

std::u16string Utf16FromUtf8(const std::string& bytes) {
  std::u16string out;
  AppendUtf16FromUtf8(bytes.data(), bytes.size(), &out);
  return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The system code page of the narrow functions is 1252, as under Wine with an English locale.
std::u16string Utf16FromCp1252(const char* bytes) {
  std::u16string out;
  for (; *bytes != 0; ++bytes) {
    const auto c = static_cast<unsigned char>(*bytes);
    out.push_back(c >= 0x80 && c < 0xA0 ? standin::kCp1252High[c - 0x80] : c);
  }
  return out;
}

unsigned char Cp1252FromUnit(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) return static_cast<unsigned char>(unit);
  for (int i = 0; i < 32; ++i)
    if (standin::kCp1252High[i] == unit) return static_cast<unsigned char>(0x80 + i);
  const auto* end = std::end(standin::kCp1252BestFit);
  const auto* found = std::lower_bound(
      std::begin(standin::kCp1252BestFit), end, unit,
      [](const standin::BestFit& fit, char16_t wanted) { return fit.character < wanted; });
  if (found != end && found->character == unit) return found->byte;
  return '?';  // surrogates too: a character outside the BMP becomes "??"
}

// Simple upper-casing of one UTF-16 unit, by Win32's own table (not the C library's, which also
// maps units such as U+0131 and U+00B5 that Win32 leaves alone).
char16_t UpperUnit(char16_t unit) {
  if (unit < 0x80) return unit >= 'a' && unit <= 'z' ? static_cast<char16_t>(unit - 32) : unit;
  const auto* end = std::end(standin::kUpperCaseRuns);
  const auto* run = std::lower_bound(
      std::begin(standin::kUpperCaseRuns), end, unit,
      [](const standin::UpperCaseRun& r, char16_t wanted) { return r.last < wanted; });
  if (run == end || unit < run->first || (unit - run->first) % run->stride != 0) return unit;
  return static_cast<char16_t>(unit + run->delta);
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  return true;
}

// DOS wildcards: '*' any run, '?' one unit, case ignored. "*", "*.*" and "*." match every name,
// and a pattern ending in ".*" also matches names without a dot.
bool GlobMatches(const char16_t* p, const char16_t* pEnd, const char16_t* n, const char16_t* nEnd) {
  while (p != pEnd) {
    if (*p == u'*') {
      for (const char16_t* rest = n;; ++rest) {
        if (GlobMatches(p + 1, pEnd, rest, nEnd)) return true;
        if (rest == nEnd) return false;
      }
    }
    if (n == nEnd) return false;
    if (*p != u'?' && UpperUnit(*p) != UpperUnit(*n)) return false;
    ++p;
    ++n;
  }
  return n == nEnd;
}

bool PatternMatches(const std::u16string& pattern, std::u16string_view name) {
  if (pattern == u"*" || pattern == u"*.*" || pattern == u"*.") return true;
  const bool wild = pattern.find_first_of(u"*?") != std::u16string::npos;
  if (!wild) return SameIgnoringCase(pattern, name);
  if (GlobMatches(pattern.data(), pattern.data() + pattern.size(), name.data(),
                  name.data() + name.size()))
    return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, u".*") == 0 &&
      name.find(u'.') == std::u16string_view::npos) {
    return GlobMatches(pattern.data(), pattern.data() + pattern.size() - 2, name.data(),
                       name.data() + name.size());
  }
  return false;
}

// --- Paths --------------------------------------------------------------------------------------

struct WindowsPath {
  DWORD error = ERROR_SUCCESS;
  std::vector<std::u16string> components;  // below the root, "." and ".." already applied
};

// A Windows path on drive Z: (or without a drive, or relative to the current folder) as
// components. Forward slashes and the \\?\ prefix are accepted, as Win32 does.
WindowsPath SplitWindowsPath(std::u16string path) {
  WindowsPath out;
  if (path.empty()) {
    out.error = ERROR_PATH_NOT_FOUND;
    return out;
  }
  std::replace(path.begin(), path.end(), u'/', u'\\');
  if (path.rfind(u"\\\\?\\", 0) == 0) path.erase(0, 4);
  std::vector<std::u16string> raw;
  if (path.size() >= 2 && path[1] == u':') {
    if (UpperUnit(path[0]) != u'Z') {
      out.error = ERROR_PATH_NOT_FOUND;
      return out;
    }
    path.erase(0, 2);
  }
  if (path.empty() || path[0] != u'\\') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
      std::u16string here = Utf16FromUtf8(cwd);
      std::replace(here.begin(), here.end(), u'/', u'\\');
      path = here + u"\\" + path;
    }
  } else if (path.rfind(u"\\\\", 0) == 0) {  // a network share: none are mapped
    out.error = ERROR_PATH_NOT_FOUND;
    return out;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    raw.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // The last component is kept even when empty: it is the search pattern.
  for (size_t i = 0; i < raw.size(); ++i) {
    const bool last = i + 1 == raw.size();
    if (!last && (raw[i].empty() || raw[i] == u".")) continue;
    if (!last && raw[i] == u"..") {
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    out.components.push_back(raw[i]);
  }
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Linux name in `folder` that `component` names: the same name, or else one that differs
// only in case. Empty if there is none.
std::string FindComponent(const std::string& folder, const std::u16string& component) {
  const std::string exact = Utf8FromUtf16(component);
  struct stat st;
  const std::string joined = (folder == "/" ? "/" : folder + "/") + exact;
  if (lstat(joined.c_str(), &st) == 0) return exact;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (dirent* e = readdir(dir)) {
    if (SameIgnoringCase(Utf16FromUtf8(e->d_name), component)) {
      found = e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The Linux folder that the first `count` components name, or an error: a missing folder is
// ERROR_PATH_NOT_FOUND, a file where the last folder should be ERROR_INVALID_NAME.
DWORD ResolveFolder(const std::vector<std::u16string>& components, size_t count,
                    std::string* folder) {
  std::string at = "/";
  for (size_t i = 0; i < count; ++i) {
    const std::string name = FindComponent(at, components[i]);
    if (name.empty()) return ERROR_PATH_NOT_FOUND;
    const std::string next = Join(at, name);
    if (next.size() >= PATH_MAX) return ERROR_PATH_NOT_FOUND;
    if (!IsDirectory(next)) {
      struct stat st;
      const bool exists = stat(next.c_str(), &st) == 0;
      return exists && i + 1 == count ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    }
    at = next;
  }
  *folder = at;
  return ERROR_SUCCESS;
}

// --- Find records -------------------------------------------------------------------------------

// One record of a listing. Its name lies in the listing's shared name buffer.
struct FoundEntry {
  DWORD attributes = 0;
  FILETIME creation{}, access{}, write{};
  uint64_t size = 0;
  uint32_t nameStart = 0, nameLength = 0;
};

// A listing: the records in the order delivered, and their names side by side.
struct Listing {
  std::vector<FoundEntry> entries;
  std::u16string names;

  std::u16string_view NameOf(const FoundEntry& entry) const {
    return std::u16string_view(names.data() + entry.nameStart, entry.nameLength);
  }
};

FILETIME FileTimeOf(const timespec& t) {
  const int64_t ticks =
      static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100 + kTicksFrom1601To1970;
  const auto value = static_cast<uint64_t>(ticks);
  return {static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

// The attributes kept in the extended attribute. Reading it costs as much as the stat itself,
// so what was read is remembered per inode and change time: writing an extended attribute
// changes the file's change time, so a remembered answer is never stale. The answers sit in one
// open-addressed table of slots, so a look-up touches one or two cache lines.
class StoredAttributeCache {
 public:
  struct Key {
    uint64_t device;
    uint64_t inode;
    int64_t changed;
  };

  bool Find(const Key& key, DWORD* stored) const {
    if (slots_.empty()) return false;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.used) return false;
      if (Same(slot, key)) {
        *stored = slot.stored;
        return true;
      }
    }
  }

  void Insert(const Key& key, DWORD stored) {
    if (used_ >= kBound) Clear();  // a bound, not a policy
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot = {key.device, key.inode, key.changed, stored, 1};
        ++used_;
        return;
      }
      if (Same(slot, key)) {
        slot.stored = stored;
        return;
      }
    }
  }

 private:
  static constexpr size_t kBound = 4000000;
  struct Slot {
    uint64_t device;
    uint64_t inode;
    int64_t changed;
    uint32_t stored;
    uint32_t used;
  };

  static bool Same(const Slot& slot, const Key& key) {
    return slot.inode == key.inode && slot.changed == key.changed && slot.device == key.device;
  }
  size_t Home(const Key& key) const {
    uint64_t h =
        key.inode * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(key.changed) ^ (key.device << 40);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & mask_;
  }
  void Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
    mask_ = 0;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const size_t capacity = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.used) Insert({slot.device, slot.inode, slot.changed}, slot.stored);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

std::mutex& StoredLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

StoredAttributeCache& KnownStored() {
  static auto* known = new StoredAttributeCache;
  return *known;
}

// The extended attribute as Wine reads it: at most 64 bytes, up to the first zero byte, "0x"
// and then hexadecimal digits only; anything else counts as no attributes. A value too large
// for 32 bits stands for all of them.
DWORD ParseStoredAttributes(const std::string& path) {
  char value[65] = {};
  const ssize_t n = getxattr(path.c_str(), kDosAttributes, value, sizeof value - 1);
  if (n < 3 || value[0] != '0' || value[1] != 'x') return 0;
  uint64_t parsed = 0;
  size_t digits = 0;
  for (const char* c = value + 2; *c != 0; ++c, ++digits) {
    const int digit = *c >= '0' && *c <= '9'   ? *c - '0'
                      : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10
                      : *c >= 'A' && *c <= 'F' ? *c - 'A' + 10
                                               : -1;
    if (digit < 0) return 0;
    parsed = std::min<uint64_t>((parsed << 4) | static_cast<uint64_t>(digit), 0xFFFFFFFFu);
  }
  if (digits == 0) return 0;
  return static_cast<DWORD>(parsed) & kStoredAttributes;
}

// The stored attributes of a file seen for the first time with this key: read, and remembered.
DWORD ReadStoredAttributes(const std::string& path, const StoredAttributeCache::Key& key) {
  {
    std::lock_guard<std::mutex> guard(StoredLock());
    DWORD stored = 0;
    if (KnownStored().Find(key, &stored)) return stored;
  }
  const DWORD stored = ParseStoredAttributes(path);
  std::lock_guard<std::mutex> guard(StoredLock());
  KnownStored().Insert(key, stored);
  return stored;
}

// What the last listings of a few folders found, file by file in the order read: a folder read
// again comes back in the same order, so its files are checked against this in one sequential
// sweep instead of one look-up each in the whole table.
struct RememberedFile {
  StoredAttributeCache::Key key;
  DWORD stored;
};

struct FolderRecall {
  uint64_t device = 0, inode = 0;
  std::vector<RememberedFile> before;  // from the last listing of the folder
  std::vector<RememberedFile> now;     // from this one
  size_t at = 0;
};

constexpr size_t kFoldersRecalled = 8;

std::vector<FolderRecall>& RecalledFolders() {
  static auto* folders = new std::vector<FolderRecall>;
  return *folders;
}

// The recall of the folder open as `folder`, taken out of the store for this listing.
FolderRecall TakeRecall(int folder) {
  FolderRecall recall;
  struct stat st;
  if (fstat(folder, &st) != 0) return recall;
  recall.device = static_cast<uint64_t>(st.st_dev);
  recall.inode = static_cast<uint64_t>(st.st_ino);
  std::lock_guard<std::mutex> guard(StoredLock());
  auto& folders = RecalledFolders();
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (it->device == recall.device && it->inode == recall.inode) {
      recall.before = std::move(it->before);
      folders.erase(it);
      break;
    }
  }
  return recall;
}

// Keeps what this listing found for the next listing of the folder, newest first.
void KeepRecall(FolderRecall&& recall) {
  if (recall.inode == 0) return;
  FolderRecall kept;
  kept.device = recall.device;
  kept.inode = recall.inode;
  kept.before = std::move(recall.now);
  std::lock_guard<std::mutex> guard(StoredLock());
  auto& folders = RecalledFolders();
  folders.insert(folders.begin(), std::move(kept));
  if (folders.size() > kFoldersRecalled) folders.pop_back();
}

bool SameKey(const StoredAttributeCache::Key& a, const StoredAttributeCache::Key& b) {
  return a.inode == b.inode && a.changed == b.changed && a.device == b.device;
}

DWORD StoredAttributes(const std::string& path, const struct stat& st, FolderRecall* recall) {
  const StoredAttributeCache::Key key{
      static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
      static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  if (recall != nullptr) {
    const size_t at = recall->at++;
    if (at < recall->before.size() && SameKey(recall->before[at].key, key)) {
      const DWORD stored = recall->before[at].stored;
      recall->now.push_back({key, stored});
      return stored;
    }
  }
  const DWORD stored = ReadStoredAttributes(path, key);
  if (recall != nullptr) recall->now.push_back({key, stored});
  return stored;
}

// Whether `st` is /dev, /proc or /sys, which Wine leaves out of every listing, however they are
// reached (a link to one of them, or the "." or ".." of a listing).
bool IsLeftOutFolder(const struct stat& st) {
  struct Folder {
    dev_t device;
    ino_t inode;
  };
  static const std::vector<Folder> leftOut = [] {
    std::vector<Folder> folders;
    for (const char* path : {"/dev", "/proc", "/sys"}) {
      struct stat folder;
      if (stat(path, &folder) == 0) folders.push_back({folder.st_dev, folder.st_ino});
    }
    return folders;
  }();
  if (!S_ISDIR(st.st_mode)) return false;
  for (const Folder& f : leftOut)
    if (f.device == st.st_dev && f.inode == st.st_ino) return true;
  return false;
}

// What Wine reports for the file at `path` (links followed), or false for a dangling link and
// for a folder that listings leave out (then `leftOut` is set, when given). Dot names are hidden
// (`dotName`), except the "." and ".." entries of a listing. With `folder` and `entry`, the file
// is reached as `entry` in that open folder. The name is left to the caller.
bool DescribeFile(const std::string& path, bool dotName, FoundEntry* out, int folder = -1,
                  const char* entry = nullptr, FolderRecall* recall = nullptr,
                  bool* leftOut = nullptr) {
  struct stat st;
  const int status = folder >= 0 && entry != nullptr
                         ? fstatat(folder, entry, &st, AT_SYMLINK_NOFOLLOW)
                         : lstat(path.c_str(), &st);
  if (status != 0) return false;
  const bool link = S_ISLNK(st.st_mode);
  if (link && stat(path.c_str(), &st) != 0) return false;
  if (leftOut != nullptr && IsLeftOutFolder(st)) {
    *leftOut = true;
    return false;
  }
  const bool directory = S_ISDIR(st.st_mode);
  DWORD attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (link && directory) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (dotName) attributes |= FILE_ATTRIBUTE_HIDDEN;
  attributes |= StoredAttributes(path, st, recall);
  out->attributes = attributes;
  out->size = directory ? 0 : static_cast<uint64_t>(st.st_size);
  out->write = FileTimeOf(st.st_mtim);
  out->creation = out->write;  // Wine reports the modification time as the creation time
  out->access = FileTimeOf(st.st_atim);
  return true;
}

// One search: the snapshot taken by FindFirstFile and the next record to deliver.
struct Search {
  Listing listing;
  size_t next = 0;
  bool narrow = false;
};

struct FindState {
  std::mutex lock;
  std::unordered_set<Search*> searches;
  int wideAllowed = -1;  // further FindFirstFileW calls that may succeed; -1: all
  bool exportWithheld = false;
  bool overfill = false;
  int wideCalls = 0;
  int narrowCalls = 0;
};

FindState& State() {
  static FindState* state = new FindState;  // outlives every static destructor
  return *state;
}

// Four units of an upper-cased name from `from`, packed high to low, zero past its end: comparing
// two of them orders names as those units do. No name holds a zero unit.
uint64_t KeyWord(const char16_t* key, size_t length, size_t from) {
  uint64_t word = 0;
  for (size_t i = from; i < from + 4; ++i) word = (word << 16) | (i < length ? key[i] : 0);
  return word;
}

// The listing of `path` (folder and pattern), or the error Win32 gives for it.
DWORD TakeSnapshot(const std::u16string& path, Listing* listing) {
  WindowsPath parsed = SplitWindowsPath(path);
  if (parsed.error != ERROR_SUCCESS) return parsed.error;
  const std::u16string pattern = parsed.components.back();
  std::string folder;
  const DWORD error = ResolveFolder(parsed.components, parsed.components.size() - 1, &folder);
  if (error != ERROR_SUCCESS) return error;
  if (pattern.empty()) return ERROR_FILE_NOT_FOUND;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return errno == EACCES ? 5 /* ERROR_ACCESS_DENIED */ : ERROR_PATH_NOT_FOUND;
  std::u16string& names = listing->names;
  names.clear();
  std::vector<FoundEntry> named;
  std::string entryPath = folder == "/" ? "/" : folder + "/";
  const size_t folderLength = entryPath.size();
  FolderRecall recall = TakeRecall(dirfd(dir));
  recall.now.reserve(recall.before.size());
  bool leftOut = false;  // a name matched, but only a folder left out of listings
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const size_t start = names.size();
    AppendUtf16FromUtf8(e->d_name, std::strlen(e->d_name), &names);
    const std::u16string_view name(names.data() + start, names.size() - start);
    FoundEntry entry;
    entryPath.resize(folderLength);
    entryPath.append(e->d_name);
    if (!PatternMatches(pattern, name) || !DescribeFile(entryPath, e->d_name[0] == '.', &entry,
                                                        dirfd(dir), e->d_name, &recall, &leftOut)) {
      names.resize(start);
      continue;
    }
    entry.nameStart = static_cast<uint32_t>(start);
    entry.nameLength = static_cast<uint32_t>(names.size() - start);
    named.push_back(entry);
  }
  closedir(dir);
  KeepRecall(std::move(recall));
  // The upper-cased names side by side in one buffer, and the listing's order sorted by them:
  // by the first eight units packed in two words, then by the rest of the key, then by the name,
  // then by the folder's order.
  std::u16string keys = names;
  for (char16_t& unit : keys) unit = UpperUnit(unit);
  struct SortKey {
    uint64_t head, next;
    uint32_t start, length, index;
  };
  std::vector<SortKey> order(named.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const FoundEntry& entry = named[i];
    const char16_t* key = keys.data() + entry.nameStart;
    order[i] = {KeyWord(key, entry.nameLength, 0), KeyWord(key, entry.nameLength, 4),
                entry.nameStart, entry.nameLength, static_cast<uint32_t>(i)};
  }
  std::sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const std::u16string_view keyA(keys.data() + a.start, a.length);
    const std::u16string_view keyB(keys.data() + b.start, b.length);
    const int byKey = keyA.compare(keyB);
    if (byKey != 0) return byKey < 0;
    // Names that are the same text (two Linux names that became one by replacement) stay in the
    // order the folder gave them, as under Wine.
    const int byName = std::u16string_view(names.data() + a.start, a.length)
                           .compare(std::u16string_view(names.data() + b.start, b.length));
    if (byName != 0) return byName < 0;
    return a.index < b.index;
  });
  std::vector<FoundEntry>& entries = listing->entries;
  entries.clear();
  entries.reserve(named.size() + 2);
  if (folder != "/") {  // a drive root has no "." or ".."
    const auto addDotEntry = [&](const std::u16string& name, const std::string& at) {
      FoundEntry dot;
      if (!PatternMatches(pattern, name) ||
          !DescribeFile(at, false, &dot, -1, nullptr, nullptr, &leftOut))
        return;
      dot.nameStart = static_cast<uint32_t>(names.size());
      dot.nameLength = static_cast<uint32_t>(name.size());
      names += name;
      entries.push_back(dot);
    };
    addDotEntry(u".", folder);
    addDotEntry(u"..", folder + "/..");
  }
  for (const SortKey& key : order) entries.push_back(named[key.index]);
  // When every name that matched was left out, Wine answers as at the end of a listing.
  if (entries.empty()) return leftOut ? ERROR_NO_MORE_FILES : ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

template <class Data>
void FillCommon(const FoundEntry& entry, Data* data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = entry.attributes;
  data->ftCreationTime = entry.creation;
  data->ftLastAccessTime = entry.access;
  data->ftLastWriteTime = entry.write;
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
}

bool IsDotEntry(const FoundEntry& entry, std::u16string_view name) {
  return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (name == u"." || name == u"..");
}

void Fill(const Listing& listing, const FoundEntry& entry, bool overfill, WIN32_FIND_DATAW* data) {
  FillCommon(entry, data);
  const std::u16string_view name = listing.NameOf(entry);
  const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::copy(name.begin(), name.begin() + n, data->cFileName);
  if (overfill && !IsDotEntry(entry, name))
    std::fill(data->cFileName + n, data->cFileName + MAX_PATH, u'x');
}

void Fill(const Listing& listing, const FoundEntry& entry, bool overfill, WIN32_FIND_DATAA* data) {
  FillCommon(entry, data);
  const std::u16string_view name = listing.NameOf(entry);
  size_t n = 0;
  for (; n < name.size() && n < MAX_PATH - 1; ++n)
    data->cFileName[n] = static_cast<CHAR>(Cp1252FromUnit(name[n]));
  if (overfill && !IsDotEntry(entry, name))
    std::fill(data->cFileName + n, data->cFileName + MAX_PATH, 'x');
}

template <class Data>
HANDLE FindFirst(const std::u16string& path, Data* data, bool narrow) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<Search>();
  search->narrow = narrow;
  const DWORD error = TakeSnapshot(path, &search->listing);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  Fill(search->listing, search->listing.entries[0], state.overfill, data);
  search->next = 1;
  Search* handle = search.release();
  state.searches.insert(handle);
  return handle;  // success leaves the last error as it was
}

template <class Data>
BOOL FindNext(HANDLE handle, Data* data) {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto* search = static_cast<Search*>(handle);
  if (state.searches.count(search) == 0 || data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const Listing& listing = search->listing;
  if (search->next >= listing.entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(listing, listing.entries[search->next++], state.overfill, data);
  return TRUE;
}

// A path naming a file or folder itself, resolved as the find functions resolve folders.
DWORD ResolveFile(LPCWSTR fileName, std::string* path) {
  if (fileName == nullptr) return ERROR_PATH_NOT_FOUND;
  WindowsPath parsed = SplitWindowsPath(fileName);
  if (parsed.error != ERROR_SUCCESS) return parsed.error;
  std::string folder;
  const DWORD error = ResolveFolder(parsed.components, parsed.components.size() - 1, &folder);
  if (error != ERROR_SUCCESS) return error == ERROR_INVALID_NAME ? ERROR_PATH_NOT_FOUND : error;
  if (parsed.components.back().empty()) {
    *path = folder;
    return ERROR_SUCCESS;
  }
  const std::string name = FindComponent(folder, parsed.components.back());
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  *path = Join(folder, name);
  return ERROR_SUCCESS;
}

}  // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  {
    FindState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.wideCalls;
    if (state.wideAllowed == 0) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return INVALID_HANDLE_VALUE;
    }
    if (state.wideAllowed > 0) --state.wideAllowed;
  }
  return FindFirst(fileName ? std::u16string(fileName) : std::u16string(), findData, false);
}

BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
  return FindNext(findFile, findData);
}

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  {
    FindState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.narrowCalls;
  }
  // The narrow functions convert the name into a buffer of MAX_PATH + 1 units.
  if (fileName != nullptr && std::strlen(fileName) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirst(fileName ? Utf16FromCp1252(fileName) : std::u16string(), findData, true);
}

BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
  return FindNext(findFile, findData);
}

BOOL WINAPI FindClose(HANDLE findFile) {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto* search = static_cast<Search*>(findFile);
  if (state.searches.erase(search) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete search;
  return TRUE;
}

// READONLY clears every write bit of a file (it is ignored for a folder); without it the owner's
// write bit comes back, with group and other as the umask allows. HIDDEN and SYSTEM go to the
// extended attribute, which is removed when neither is asked for. Dot names stay hidden.
BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  std::string path;
  const DWORD error = ResolveFile(fileName, &path);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  if (fileAttributes & FILE_ATTRIBUTE_READONLY) {
    if (!S_ISDIR(st.st_mode)) mode &= ~static_cast<mode_t>(0222);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode |= (0600 | ((mode & 044) >> 1)) & ~mask;
  }
  if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) {
    SetLastError(5);  // ERROR_ACCESS_DENIED
    return FALSE;
  }
  const DWORD stored = fileAttributes & kStoredAttributes;
  if (stored != 0) {
    char value[16];
    const int n = std::snprintf(value, sizeof value, "0x%x", static_cast<unsigned>(stored));
    setxattr(path.c_str(), kDosAttributes, value, static_cast<size_t>(n), 0);
  } else {
    removexattr(path.c_str(), kDosAttributes);
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) {
  std::string path;
  const DWORD error = ResolveFile(fileName, &path);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  const size_t slash = path.find_last_of('/');
  FoundEntry entry;
  if (!DescribeFile(path, path != "/" && path[slash + 1] == '.', &entry)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return entry.attributes;
}

namespace standin {

void FailWideFindFrom(int skip) {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.wideAllowed = skip < 0 ? -1 : skip;
}

void WithholdWideFindExport(bool withheld) {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.exportWithheld = withheld;
}

void OverfillFoundNames(bool overfill) {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.overfill = overfill;
}

int WideFindFirstCalls() {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.wideCalls;
}

int NarrowFindFirstCalls() {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.narrowCalls;
}

int OpenSearches() {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return static_cast<int>(state.searches.size());
}

void ResetFindControls() {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.wideAllowed = -1;
  state.exportWithheld = false;
  state.overfill = false;
  state.wideCalls = 0;
  state.narrowCalls = 0;
}

bool ExportWithheld(const char* baseName, const char* procName) {
  FindState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.exportWithheld && std::strcmp(baseName, "kernel32") == 0 &&
         std::strcmp(procName, "FindFirstFileW") == 0;
}

}  // namespace standin
