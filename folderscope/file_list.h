// The FileListZVK object: its instance data, one record per listed entry, and the operations
// that the class's methods share.
#pragma once

#include <cstdint>

#include "host_abi.h"
#include "win32_api.h"

namespace folderscope {

// One listed entry. A separate zero-filled block; what the build does not write reads as zero.
// Each name has one unit more than the find record's, always zero, so that a name filling the
// whole record still ends.
struct FileListEntry {
  uint8_t visible;
  int32_t finderFlags;
  uint8_t directory;
  double physicalDataLength;
  double logicalDataLength;
  double physicalResourceLength;
  double logicalResourceLength;
  double creationDate;
  double modificationDate;
  double lastAccessDate;
  double backupDate;
  double attributeModificationDate;
  char narrowName[MAX_PATH + 1];
  WCHAR wideName[MAX_PATH + 1];
  uint8_t wide;  // 1: the wide find functions filled the entry, and wideName holds its name
  uint32_t attributes;
};

// The instance data. The host reads and writes OK, Count and Folder itself; a script may assign
// Count, so the entries actually held are counted apart in heldEntries.
struct FileListData {
  int32_t countedEntries;  // found by the counting pass of the last build
  uint8_t ok;
  int32_t count;
  FileListEntry** entries;  // countedEntries + 10 slots; null until a build and after Close
  REALobject folder;        // one lock held
  int32_t heldEntries;      // slots 0 .. heldEntries - 1 hold entries
};

// The object's instance data, or null for a nil object.
FileListData* DataOf(REALobject object);

// Looks up the wide find function once, at load.
void ResolveWideFind();
// Lists `folder` into the object; returns the new OK.
bool BuildFileList(FileListData* data, REALobject folder);
// Gives back the entries and the table (not Folder).
void ReleaseEntries(FileListData* data);
// Whole seconds since 1904-01-01 on the file time's own scale, modulo 2^64.
double FileTimeToHostSeconds(const FILETIME& time);

// The entry at `index`, or null when the index names none.
const FileListEntry* EntryAt(const FileListData* data, int32_t index);
// Entries that queries and sorts may reach: below Count and below what the table holds.
int32_t ReachableEntries(const FileListData* data);
// The folder item for the entry's full path; `trueItem` picks GetTrueFolderItem for wide names.
REALobject EntryFolderItem(const FileListData* data, int32_t index, bool trueItem);

enum class DateField { Modification, Creation };
// Orders the reachable entries by ascending date, moving only the table's pointers.
void SortByDate(FileListData* data, DateField field);
// The sort on slots lo .. hi of a table, exactly as the class has always sorted.
void SortEntriesByDate(FileListEntry** table, int32_t lo, int32_t hi, DateField field);

}  // namespace folderscope
