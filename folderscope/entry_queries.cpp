// Reading entries by index, and the folder items built from the listed folder's path and an
// entry's name.
#include <cstring>

#include "file_list.h"
#include "host_services.h"
#include "value_helpers.h"

namespace folderscope {

int32_t ReachableEntries(const FileListData* data) {
  if (data == nullptr || data->entries == nullptr || data->count <= 0) return 0;
  return data->count < data->heldEntries ? data->count : data->heldEntries;
}

const FileListEntry* EntryAt(const FileListData* data, int32_t index) {
  if (index < 0 || index >= ReachableEntries(data)) return nullptr;
  return data->entries[index];  // null for a slot whose entry could not be allocated
}

namespace {

size_t WideNameLength(const FileListEntry& entry) {
  size_t n = 0;
  while (n < MAX_PATH && entry.wideName[n] != 0) ++n;
  return n;
}

// The folder's path in UTF-16 and the wide name, joined by "\" unless the path ends with one.
REALobject WideFolderItem(REALobject folder, const FileListEntry& entry, bool trueItem) {
  REALstring path = host::REALpathFromFolderItem(folder);
  if (path == nullptr) return nullptr;
  REALstring converted = host::REALConvertString(path, hostbinding::kEncodingUTF16);
  if (converted == nullptr) {
    host::REALUnlockString(path);
    return nullptr;
  }
  const size_t n = converted->byteCount / 2;
  const size_t m = WideNameLength(entry);
  REALobject item = nullptr;
  auto* text = static_cast<uint16_t*>(GlobalAlloc(GMEM_ZEROINIT, (n + 1 + m + 1) * 2));
  if (text != nullptr) {
    std::memcpy(text, reinterpret_cast<const unsigned char*>(converted->buffer) + 1, n * 2);
    size_t at = n;
    if (n == 0 || text[n - 1] != '\\') text[at++] = '\\';
    std::memcpy(text + at, entry.wideName, m * 2);
    if (REALstring full = hostbinding::StringFromUTF16(text)) {
      item = trueItem ? hostbinding::CallGetTrueFolderItem(full)
                      : hostbinding::CallGetFolderItem(full);
      host::REALUnlockString(full);
    }
    GlobalFree(text);
  }
  host::REALUnlockString(converted);
  host::REALUnlockString(path);
  return item;
}

// The narrow name is in Windows-1252, as the narrow find functions gave it. The host converts
// the folder's path to that encoding before the two are joined, and the joined text is tagged
// with it, so that it names the entry whatever encoding the host keeps paths in; the host's
// FolderItemFromPath makes the item.
REALobject NarrowFolderItem(REALobject folder, const FileListEntry& entry) {
  REALstring given = host::REALpathFromFolderItem(folder);
  if (given == nullptr) return nullptr;
  REALstring path = host::REALConvertString(given, hostbinding::kEncodingWindowsLatin1);
  host::REALUnlockString(given);
  if (path == nullptr) return nullptr;
  const char* bytes = reinterpret_cast<const char*>(path->buffer) + 1;
  const void* zero = std::memchr(bytes, 0, path->byteCount);
  const size_t n = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes)
                                   : static_cast<size_t>(path->byteCount);
  size_t m = 0;
  while (m < MAX_PATH && entry.narrowName[m] != 0) ++m;
  REALobject item = nullptr;
  auto* text = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, n + 1 + m + 1));
  if (text != nullptr) {
    std::memcpy(text, bytes, n);
    size_t at = n;
    // An empty path has no last byte to look at; it gets the separator.
    if (n == 0 || text[n - 1] != '\\') text[at++] = '\\';
    std::memcpy(text + at, entry.narrowName, m);
    at += m;
    if (REALstring full = hostbinding::StringFromBytes(text, static_cast<int32_t>(at),
                                                       hostbinding::kEncodingWindowsLatin1)) {
      item = host::FolderItemFromPath(full);
      host::REALUnlockString(full);
    }
    GlobalFree(text);
  }
  host::REALUnlockString(path);
  return item;
}

}  // namespace

REALobject EntryFolderItem(const FileListData* data, int32_t index, bool trueItem) {
  const FileListEntry* entry = EntryAt(data, index);
  if (entry == nullptr || data->folder == nullptr) return nullptr;
  return entry->wide ? WideFolderItem(data->folder, *entry, trueItem)
                     : NarrowFolderItem(data->folder, *entry);
}

void SortByDate(FileListData* data, DateField field) {
  const int32_t count = ReachableEntries(data);
  if (count == 0) return;
  SortEntriesByDate(data->entries, 0, count - 1, field);
}

}  // namespace folderscope
