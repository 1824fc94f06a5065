// The FileListZVK class: its definition record, the constructors, Close, and the per-entry
// methods as the host calls them. The listing itself is in folder_enumeration.cpp, the folder
// items in entry_queries.cpp, the sorts in entry_sort.cpp.
#include <cstddef>
#include <iterator>

#include "file_list.h"
#include "host_services.h"
#include "records.h"
#include "registration.h"
#include "value_helpers.h"

namespace folderscope {
namespace {

using hostbinding::ClassRecord;
using hostbinding::Fn;
using hostbinding::kField;
using hostbinding::MethodRecord;
using hostbinding::PropertyRecord;
using hostbinding::Text;
using hostbinding::Word;

// The `wide` flag picks the name, since the build fills only one of the two arrays and leaves the
// other zero. The wide branch passes no length and relies on the zero unit that ends `wideName`,
// which is there even when the name fills the whole find record.
REALstring NameOf(const FileListEntry& entry) {
  if (entry.wide)
    return hostbinding::StringFromUTF16(reinterpret_cast<const uint16_t*>(entry.wideName));
  // Stops at MAX_PATH at the latest; the array has one unit more, so the read stays inside it. The
  // bytes came from the narrow find functions, hence the Windows-1252 tag on the result.
  size_t n = 0;
  while (n < MAX_PATH && entry.narrowName[n] != 0) ++n;
  return hostbinding::StringFromBytes(entry.narrowName, static_cast<int32_t>(n),
                                      hostbinding::kEncodingWindowsLatin1);
}

// --- Methods answering for every entry ---------------------------------------------------------

int32_t IsBundle(REALobject, int32_t) {
  // The index is not looked at, so an index outside the list gets the same answer as a listed
  // entry.
  return 0;
}
REALobject FSRef(REALobject, int32_t) {
  return nullptr;
}
REALobject HFSUniStr255(REALobject, int32_t) {
  return nullptr;
}
REALstring Creator(REALobject, int32_t) {
  return nullptr;
}
REALstring Type(REALobject, int32_t) {
  return nullptr;
}
int32_t NodeID(REALobject, int32_t) {
  return 0;
}
int32_t ParentDirectoryID(REALobject, int32_t) {
  return 0;
}

// --- Per-entry methods --------------------------------------------------------------------------

const FileListEntry* Entry(REALobject self, int32_t index) {
  // The gate for the per-entry getters: a nil object, a negative index, an index past the
  // reachable entries and an empty slot all come back as null, which each getter turns into its
  // zero value. With 12 entries held and Count set to 50 by a script, index 12 gives null; with
  // Count set to 5, index 5 does too.
  return EntryAt(DataOf(self), index);
}

int32_t FinderFlags(REALobject self, int32_t index) {
  const FileListEntry* e = Entry(self, index);
  // The build never writes `finderFlags`, so a listed entry reads 0 here, as a missing one does.
  return e ? e->finderFlags : 0;
}
REALstring Name(REALobject self, int32_t index) {
  const FileListEntry* e = Entry(self, index);
  return e ? NameOf(*e) : nullptr;
}
REALstring DisplayName(REALobject self, int32_t index) {
  return Name(self, index);
}
int32_t Visible(REALobject self, int32_t index) {
  const FileListEntry* e = Entry(self, index);
  // A missing entry reads as not visible, the same answer as for a hidden one.
  return e && e->visible ? 1 : 0;
}
int32_t Directory(REALobject self, int32_t index) {
  const FileListEntry* e = Entry(self, index);
  return e && e->directory ? 1 : 0;
}
REALobject Item(REALobject self, int32_t index) {
  // The flag matters only for wide entries; a narrow one goes through FolderItemFromPath for both
  // Item and TrueItem.
  return EntryFolderItem(DataOf(self), index, false);
}
REALobject TrueItem(REALobject self, int32_t index) {
  return EntryFolderItem(DataOf(self), index, true);
}

// The field is a template argument, so each instantiation is a plain function whose address can
// stand in the method table. Resource lengths, the backup date and the attribute modification date
// are never filled and read 0.0, as do the data lengths of a directory.
template <double FileListEntry::*Field>
double DoubleField(REALobject self, int32_t index) {
  const FileListEntry* e = Entry(self, index);
  return e ? e->*Field : 0.0;
}

int32_t WinFileAttributes(REALobject self, int32_t index) {
  const FileListEntry* e = Entry(self, index);
  // The cast keeps the attribute bits; a value with the top bit set shows as negative in the
  // script.
  return e ? static_cast<int32_t>(e->attributes) : 0;
}

// Sorting moves the entries under their indexes, so an index a script kept from before the call
// may name another entry afterwards.
void SortByModificationDate(REALobject self) {
  if (FileListData* data = DataOf(self)) SortByDate(data, DateField::Modification);
}
void SortByCreationDate(REALobject self) {
  if (FileListData* data = DataOf(self)) SortByDate(data, DateField::Creation);
}

// --- Lifecycle ------------------------------------------------------------------------------

void Close(REALobject self) {
  FileListData* data = DataOf(self);
  if (data == nullptr) return;
  // Drops the lock BuildFileList took. Close can run twice on one object, from a script and again
  // as destructor, so the pointer is cleared to keep the lock from being released a second time.
  if (data->folder != nullptr) {
    host::REALUnlockObject(data->folder);
    data->folder = nullptr;
  }
  // Count and OK keep their values, but with the table gone no entry is reachable, so the getters
  // fall back to zero values.
  ReleaseEntries(data);
}

void ConstructEmpty(REALobject self) {
  if (FileListData* data = DataOf(self)) data->ok = 0;
}

void ConstructFromFolder(REALobject self, REALobject folder) {
  // A constructor has no result to give, so the outcome of the build reaches the script only
  // through OK.
  if (FileListData* data = DataOf(self)) BuildFileList(data, folder);
}

// Lists the folder that entry `index` of another list names, found as that list's Item finds it.
void ConstructFromEntry(REALobject self, REALobject fileList, int32_t index) {
  FileListData* data = DataOf(self);
  if (data == nullptr) return;
  // Cleared before the checks below, so that a refused index still leaves OK false.
  data->ok = 0;
  const FileListData* other = DataOf(fileList);
  if (other == nullptr || index < 0 || index >= other->count) return;
  // Made before BuildFileList releases any entries, because both arguments may be the same object
  // and the entry's name is needed for the path.
  REALobject folder = EntryFolderItem(other, index, false);
  BuildFileList(data, folder);
  // BuildFileList took its own lock for the Folder property, so the one that came with the new
  // item is given back here.
  if (folder != nullptr) host::REALUnlockObject(folder);
}

// --- Records --------------------------------------------------------------------------------

constexpr Word kPropertyFlags = 6;
constexpr Word kMethodFlags = 4;
constexpr Word kClassFlags = 4;

// The host reaches these fields directly by offset, with no code of this class in between. A field
// may move within FileListData, but its size must go on matching the declared type.
PropertyRecord gProperties[] = {
    {0, Text("Folder"), Text("Folderitem"), kPropertyFlags, kField, kField,
     offsetof(FileListData, folder), 0, 0, 0},
    {0, Text("Count"), Text("Integer"), kPropertyFlags, kField, kField,
     offsetof(FileListData, count), 0, 0, 0},
    {0, Text("OK"), Text("Boolean"), kPropertyFlags, kField, kField, offsetof(FileListData, ok), 0,
     0, 0},
};

// The addresses are untyped, so the compiler cannot check a function against its declaration text:
// the parameters must agree by hand, with the object itself first. The three constructors share
// one name and differ only in their parameter lists.
MethodRecord gMethods[] = {
    {Fn(&IsBundle), 0, Text("IsBundle(index as integer) as Boolean"), kMethodFlags},
    {Fn(&FinderFlags), 0, Text("FinderFlags(index as integer) as Integer"), kMethodFlags},
    {Fn(&FSRef), 0, Text("FSRef(index as integer) as memoryblock"), kMethodFlags},
    {Fn(&HFSUniStr255), 0, Text("HFSUniStr255(index as integer) as memoryblock"), kMethodFlags},
    {Fn(&Creator), 0, Text("Creator(index as integer) as string"), kMethodFlags},
    {Fn(&Type), 0, Text("Type(index as integer) as string"), kMethodFlags},
    {Fn(&Name), 0, Text("Name(index as integer) as string"), kMethodFlags},
    {Fn(&DisplayName), 0, Text("DisplayName(index as integer) as string"), kMethodFlags},
    {Fn(&Visible), 0, Text("Visible(index as integer) as boolean"), kMethodFlags},
    {Fn(&Directory), 0, Text("Directory(index as integer) as boolean"), kMethodFlags},
    {Fn(&Item), 0, Text("Item(index as integer) as folderitem"), kMethodFlags},
    {Fn(&TrueItem), 0, Text("TrueItem(index as integer) as folderitem"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::physicalDataLength>), 0,
     Text("PhysicalDataLength(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::logicalDataLength>), 0,
     Text("LogicalDataLength(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::physicalResourceLength>), 0,
     Text("PhysicalResourceLength(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::logicalResourceLength>), 0,
     Text("LogicalResourceLength(index as integer) as double"), kMethodFlags},
    {Fn(&Close), 0, Text("Close"), kMethodFlags},
    {Fn(&ConstructFromEntry), 0, Text("Constructor(filelist as FileListZVK, index as integer)"),
     kMethodFlags},
    {Fn(&ConstructFromFolder), 0, Text("Constructor(folder as folderitem)"), kMethodFlags},
    {Fn(&ConstructEmpty), 0, Text("Constructor"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::creationDate>), 0,
     Text("CreationDate(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::modificationDate>), 0,
     Text("ModificationDate(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::lastAccessDate>), 0,
     Text("LastAccessDate(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::backupDate>), 0,
     Text("BackupDate(index as integer) as double"), kMethodFlags},
    {Fn(&DoubleField<&FileListEntry::attributeModificationDate>), 0,
     Text("AttributeModificationDate(index as integer) as double"), kMethodFlags},
    {Fn(&SortByModificationDate), 0, Text("SortByModificationDate"), kMethodFlags},
    {Fn(&SortByCreationDate), 0, Text("SortByCreationDate"), kMethodFlags},
    {Fn(&WinFileAttributes), 0, Text("WinFileAttributes(index as integer) as integer"),
     kMethodFlags},
    {Fn(&NodeID), 0, Text("NodeID(index as integer) as integer"), kMethodFlags},
    {Fn(&ParentDirectoryID), 0, Text("ParentDirectoryID(index as integer) as integer"),
     kMethodFlags},
};

// The host writes the instance-data offset into word 4 at registration.
ClassRecord gClass = {hostabi::kRecordVersion,
                      Text("FileListZVK"),
                      0,
                      sizeof(FileListData),
                      0,
                      0,
                      Fn(&Close),  // Close serves as the destructor too
                      reinterpret_cast<Word>(gProperties),
                      std::size(gProperties),
                      reinterpret_cast<Word>(gMethods),
                      std::size(gMethods),
                      {},
                      kClassFlags,
                      {},
                      0,
                      0};

}  // namespace

// The offset is filled in when the class is registered, so this gives meaningful data only after
// PluginRegister has run.
FileListData* DataOf(REALobject object) {
  return hostbinding::InstanceData<FileListData>(object, gClass.instanceDataOffset);
}

}  // namespace folderscope

void PluginRegister() {
  // Comes before registration so that the pointer is set before any object can be built; a listing
  // pass gives up at once while it is null.
  folderscope::ResolveWideFind();
  hostbinding::RegisterClassCompat(&folderscope::gClass);
}
