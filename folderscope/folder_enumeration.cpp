// Reading one folder into a FileListZVK object: a counting pass that sizes the entry table, then
// a fill pass that makes one entry per record. Each pass tries the wide find functions on the
// folder's UTF-16 path and falls back to the narrow ones on its path in the system encoding.
#include <cstring>

#include "file_list.h"
#include "host_services.h"
#include "value_helpers.h"

namespace folderscope {
namespace {

using FindFirstFileWFunction = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);

// Process-wide, written once at load.
FindFirstFileWFunction gFindFirstFileW = nullptr;
bool gWideFindResolved = false;

constexpr int32_t kSpareSlots = 10;
constexpr DWORD kBufferFailed = static_cast<DWORD>(-1);

// The search pattern: the folder's path, "\" unless it already ends with one, then "*.*". Sized
// to the path, so a path of any length fits.
template <class Unit>
Unit* NewPattern(const Unit* path, size_t length) {
  const bool separator = length == 0 || path[length - 1] != static_cast<Unit>('\\');
  const size_t units = length + (separator ? 1 : 0) + 3 + 1;
  auto* pattern = static_cast<Unit*>(GlobalAlloc(GMEM_ZEROINIT, units * sizeof(Unit)));
  if (pattern == nullptr) return nullptr;
  std::memcpy(pattern, path, length * sizeof(Unit));
  Unit* at = pattern + length;
  if (separator) *at++ = static_cast<Unit>('\\');
  at[0] = static_cast<Unit>('*');
  at[1] = static_cast<Unit>('.');
  at[2] = static_cast<Unit>('*');
  return pattern;
}

template <class Unit>
bool IsDotName(const Unit* name) {
  return name[0] == static_cast<Unit>('.') &&
         (name[1] == 0 || (name[1] == static_cast<Unit>('.') && name[2] == 0));
}

// The two record types, read alike.
struct WideFind {
  using Unit = WCHAR;
  using Record = WIN32_FIND_DATAW;
  static HANDLE First(const Unit* pattern, Record* record) {
    return gFindFirstFileW(pattern, record);
  }
  static BOOL Next(HANDLE search, Record* record) { return FindNextFileW(search, record); }
  static void StoreName(const Record& record, FileListEntry* entry) {
    std::memcpy(entry->wideName, record.cFileName, sizeof record.cFileName);
    entry->wide = 1;
  }
};

struct NarrowFind {
  using Unit = char;
  using Record = WIN32_FIND_DATAA;
  static HANDLE First(const Unit* pattern, Record* record) {
    return FindFirstFileA(pattern, record);
  }
  static BOOL Next(HANDLE search, Record* record) { return FindNextFileA(search, record); }
  static void StoreName(const Record& record, FileListEntry* entry) {
    std::memcpy(entry->narrowName, record.cFileName, sizeof record.cFileName);
  }
};

// A new zero-filled entry in slot Count, or null when the counted entries are all there or the
// entry cannot be allocated.
FileListEntry* AppendEntry(FileListData* data) {
  if (data->count >= data->countedEntries) return nullptr;
  auto* entry = static_cast<FileListEntry*>(GlobalAlloc(GMEM_ZEROINIT, sizeof(FileListEntry)));
  if (entry == nullptr) return nullptr;
  data->entries[data->count] = entry;
  ++data->count;
  data->heldEntries = data->count;
  return entry;
}

template <class Find>
void FillEntry(const typename Find::Record& record, FileListEntry* entry) {
  const DWORD attributes = record.dwFileAttributes;
  entry->attributes = attributes;
  entry->visible = (attributes & FILE_ATTRIBUTE_HIDDEN) == 0 ? 1 : 0;
  entry->directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
  if (!entry->directory) {
    const uint64_t size = (static_cast<uint64_t>(record.nFileSizeHigh) << 32) | record.nFileSizeLow;
    entry->physicalDataLength = static_cast<double>(size);
    entry->logicalDataLength = static_cast<double>(size);
  }
  entry->modificationDate = FileTimeToHostSeconds(record.ftLastWriteTime);
  entry->creationDate = FileTimeToHostSeconds(record.ftCreationTime);
  entry->lastAccessDate = FileTimeToHostSeconds(record.ftLastAccessTime);
  Find::StoreName(record, entry);
}

// What a pass does with each record it keeps.
struct CountRecords {
  int32_t* counted;
  template <class Find>
  void Keep(const typename Find::Record&) {
    ++*counted;
  }
};

struct FillRecords {
  FileListData* data;
  template <class Find>
  void Keep(const typename Find::Record& record) {
    if (FileListEntry* entry = AppendEntry(data)) FillEntry<Find>(record, entry);
  }
};

// The per-directory routine: 0, the system's error code, or kBufferFailed.
template <class Find, class Pass>
DWORD ListDirectory(Pass pass, const typename Find::Unit* path, size_t length) {
  typename Find::Unit* pattern = NewPattern(path, length);
  if (pattern == nullptr) return kBufferFailed;
  typename Find::Record record;
  HANDLE search = Find::First(pattern, &record);
  if (search == nullptr || search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    GlobalFree(pattern);
    return error != 0 ? error : kBufferFailed;  // a failure never reads as success
  }
  do {
    const bool dot =
        (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsDotName(record.cFileName);
    if (!dot) pass.template Keep<Find>(record);
  } while (Find::Next(search, &record));
  FindClose(search);
  GlobalFree(pattern);
  return 0;
}

// The text of a host string, as units of its encoding.
template <class Unit>
const Unit* TextOf(REALstring s) {
  return reinterpret_cast<const Unit*>(reinterpret_cast<const unsigned char*>(s->buffer) + 1);
}

// Units before the first zero unit, within the string's byte count.
size_t WideLength(REALstring s) {
  const size_t units = s->byteCount / 2;
  const auto* bytes = TextOf<unsigned char>(s);
  for (size_t i = 0; i < units; ++i)
    if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) return i;
  return units;
}

size_t NarrowLength(REALstring s) {
  const char* text = TextOf<char>(s);
  const void* zero = std::memchr(text, 0, s->byteCount);
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                         : static_cast<size_t>(s->byteCount);
}

// One pass, wide first and narrow on failure, each with its own path.
template <class Pass>
bool RunPass(Pass pass, REALobject folder) {
  if (gFindFirstFileW == nullptr) return false;
  if (REALstring wide = hostbinding::PathInUTF16(folder)) {
    // The host's text begins at an odd address, so the units are copied into a buffer of ours.
    const size_t length = WideLength(wide);
    auto* path = static_cast<WCHAR*>(GlobalAlloc(GMEM_ZEROINIT, (length + 1) * sizeof(WCHAR)));
    DWORD status = kBufferFailed;
    if (path != nullptr) {
      std::memcpy(path, TextOf<unsigned char>(wide), length * sizeof(WCHAR));
      status = ListDirectory<WideFind>(pass, path, length);
      GlobalFree(path);
    }
    host::REALUnlockString(wide);
    if (status == 0) return true;
  }
  REALstring narrow = hostbinding::PathInSystemEncoding(folder);
  if (narrow == nullptr) return false;
  const DWORD status = ListDirectory<NarrowFind>(pass, TextOf<char>(narrow), NarrowLength(narrow));
  host::REALUnlockString(narrow);
  return status == 0;
}

}  // namespace

void ResolveWideFind() {
  if (gWideFindResolved) return;
  gWideFindResolved = true;
  gFindFirstFileW = reinterpret_cast<FindFirstFileWFunction>(
      hostbinding::LoadLibraryFunction("KERNEL32", "FindFirstFileW"));
}

void ReleaseEntries(FileListData* data) {
  if (data->entries == nullptr) return;
  for (int32_t i = 0; i < data->heldEntries; ++i)
    if (data->entries[i] != nullptr) GlobalFree(data->entries[i]);
  GlobalFree(data->entries);
  data->entries = nullptr;
  data->heldEntries = 0;
}

bool BuildFileList(FileListData* data, REALobject folder) {
  data->ok = 0;
  if (data->folder != nullptr) host::REALUnlockObject(data->folder);
  if (folder != nullptr) host::REALLockObject(folder);
  data->folder = folder;
  // A table from an earlier build would otherwise be lost here.
  ReleaseEntries(data);
  data->countedEntries = 0;
  data->count = 0;

  if (!RunPass(CountRecords{&data->countedEntries}, folder)) return false;
  // Room for the counted entries and 10 more, in a table that never grows.
  const size_t slots = static_cast<size_t>(data->countedEntries) + kSpareSlots;
  data->entries =
      static_cast<FileListEntry**>(GlobalAlloc(GMEM_ZEROINIT, slots * sizeof(FileListEntry*)));
  if (data->entries == nullptr) return false;
  if (RunPass(FillRecords{data}, folder)) data->ok = 1;
  return data->ok != 0;
}

}  // namespace folderscope
