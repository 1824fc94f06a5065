// The per-entry methods' empty results, the fixed answers, Close, the constructor from another
// list, and objects whose Count a script assigned or that were constructed twice.
#include <climits>

#include "file_list_fixture.h"

namespace folderscope_test {
namespace {

using EntriesTest = FileListTest;

// Every per-entry method gives its empty result for `index`.
void ExpectEmptyAnswers(Host& host, const ObjectRef& list, int32_t index) {
  SCOPED_TRACE("index " + std::to_string(index));
  for (const char* name : {"Name", "DisplayName"})
    EXPECT_TRUE(host.callMethod<StringRef>(list.get(), name, index).isNil()) << name;
  for (const char* name : {"Visible", "Directory"})
    EXPECT_FALSE(host.callMethod<bool>(list.get(), name, index)) << name;
  for (const char* name : {"WinFileAttributes", "FinderFlags"})
    EXPECT_EQ(host.callMethod<int32_t>(list.get(), name, index), 0) << name;
  for (const char* name : {"PhysicalDataLength", "LogicalDataLength", "PhysicalResourceLength",
                           "LogicalResourceLength", "CreationDate", "ModificationDate",
                           "LastAccessDate", "BackupDate", "AttributeModificationDate"})
    EXPECT_EQ(host.callMethod<double>(list.get(), name, index), 0.0) << name;
  for (const char* name : {"Item", "TrueItem"})
    EXPECT_FALSE(host.callMethod<ObjectRef>(list.get(), name, index)) << name;
}

void ExpectFixedAnswers(Host& host, const ObjectRef& list, int32_t index) {
  SCOPED_TRACE("index " + std::to_string(index));
  EXPECT_FALSE(host.callMethod<bool>(list.get(), "IsBundle", index));
  EXPECT_FALSE(host.callMethod<ObjectRef>(list.get(), "FSRef", index));
  EXPECT_FALSE(host.callMethod<ObjectRef>(list.get(), "HFSUniStr255", index));
  EXPECT_TRUE(host.callMethod<StringRef>(list.get(), "Creator", index).isNil());
  EXPECT_TRUE(host.callMethod<StringRef>(list.get(), "Type", index).isNil());
  EXPECT_EQ(host.callMethod<int32_t>(list.get(), "NodeID", index), 0);
  EXPECT_EQ(host.callMethod<int32_t>(list.get(), "ParentDirectoryID", index), 0);
}

class EntriesWithTree : public EntriesTest {
 protected:
  void SetUp() override {
    EntriesTest::SetUp();
    tree_.file("a.txt", "abc");
    tree_.folder("sub");
    tree_.file("sub/inner.txt");
    tree_.folder("sub/deeper");
  }
  FolderTree tree_;
};

TEST_F(EntriesWithTree, EmptyAndFixedAnswers) {
  ObjectRef listed = List(tree_);
  ASSERT_EQ(Count(listed), 2);
  ObjectRef empty = host().newInstance("FileListZVK");
  host().callMethod<void>(empty.get(), "Constructor");
  EXPECT_FALSE(OK(empty));
  EXPECT_EQ(Count(empty), 0);
  EXPECT_EQ(Folder(empty), nullptr);
  for (int32_t index : {-1, 2, INT32_MAX, INT32_MIN}) ExpectEmptyAnswers(host(), listed, index);
  for (int32_t index : {-1, 0, 1}) ExpectEmptyAnswers(host(), empty, index);
  for (const ObjectRef* list : {&listed, &empty})
    for (int32_t index : {-1, 0, 2, 1 << 30}) ExpectFixedAnswers(host(), *list, index);
  host().callMethod<void>(empty.get(), "SortByModificationDate");
  host().callMethod<void>(empty.get(), "SortByCreationDate");
  host().callMethod<void>(empty.get(), "Close");
  EXPECT_EQ(Count(empty), 0);
}

TEST_F(EntriesWithTree, CloseGivesBackTheFolderAndTheEntries) {
  ObjectRef list = List(tree_);
  ASSERT_EQ(Count(list), 2);
  REALobject folder = Folder(list);
  ASSERT_NE(folder, nullptr);
  host().callMethod<void>(list.get(), "Close");
  EXPECT_EQ(Folder(list), nullptr);
  EXPECT_EQ(Count(list), 2);  // Count and OK read as before
  EXPECT_TRUE(OK(list));
  EXPECT_FALSE(host().isLiveObject(folder));  // its one lock was given back
  ExpectEmptyAnswers(host(), list, 0);
  host().callMethod<void>(list.get(), "SortByModificationDate");
  host().callMethod<void>(list.get(), "Close");  // again: nothing left to give back
  EXPECT_EQ(Folder(list), nullptr);
}

TEST_F(EntriesWithTree, ConstructorFromAnotherListsEntry) {
  ObjectRef other = List(tree_);
  ASSERT_EQ(Count(other), 2);
  const int32_t sub = IndexOf(other, "sub"), file = IndexOf(other, "a.txt");

  // No list, or no such entry: nothing is listed.
  for (int32_t index : {-1, 2}) {
    ObjectRef list = host().newInstance("FileListZVK");
    host().callMethod<void>(list.get(), "Constructor", other, index);
    EXPECT_FALSE(OK(list)) << index;
    EXPECT_EQ(Count(list), 0) << index;
    EXPECT_EQ(Folder(list), nullptr) << index;
  }
  ObjectRef fromNil = host().newInstance("FileListZVK");
  host().callMethod<void>(fromNil.get(), "Constructor", nullptr, 0);
  EXPECT_FALSE(OK(fromNil));
  EXPECT_EQ(Folder(fromNil), nullptr);

  // A folder entry is listed.
  ObjectRef inner = host().newInstance("FileListZVK");
  host().callMethod<void>(inner.get(), "Constructor", other, sub);
  EXPECT_TRUE(OK(inner));
  EXPECT_EQ(Count(inner), 2);
  EXPECT_EQ(host().folderItemPath(Folder(inner)), tree_.path("sub"));
  EXPECT_EQ(host().refCount(Folder(inner)), 1);  // only the list's own lock is left
  EXPECT_GE(IndexOf(inner, "inner.txt"), 0);

  // A file entry is kept as the folder, and lists nothing.
  ObjectRef ofFile = host().newInstance("FileListZVK");
  host().callMethod<void>(ofFile.get(), "Constructor", other, file);
  EXPECT_FALSE(OK(ofFile));
  EXPECT_EQ(Count(ofFile), 0);
  EXPECT_EQ(host().folderItemPath(Folder(ofFile)), tree_.path("a.txt"));
}

// A script may assign Count (the property's flags let it); no query reaches past the entries
// held, and Close still gives back every one of them.
TEST_F(EntriesWithTree, CountAssignedByAScript) {
  const int allocationsBefore = environment_.globalAllocCalls();
  const int freesBefore = environment_.globalFreeCalls();
  {
    ObjectRef list = List(tree_);
    ASSERT_EQ(Count(list), 2);
    SetCount(list, 1000);
    ExpectEmptyAnswers(host(), list, 2);
    ExpectEmptyAnswers(host(), list, 999);
    EXPECT_FALSE(Name(list, 1).empty());
    host().callMethod<void>(list.get(), "SortByModificationDate");
    SetCount(list, -5);
    ExpectEmptyAnswers(host(), list, 0);
    host().callMethod<void>(list.get(), "SortByCreationDate");
    SetCount(list, 1);
    EXPECT_FALSE(Name(list, 0).empty());
    ExpectEmptyAnswers(host(), list, 1);
  }  // the host destroys the list
  EXPECT_EQ(environment_.globalFreeCalls() - freesBefore,
            environment_.globalAllocCalls() - allocationsBefore);
}

// Constructing again (as a subclass may) gives back the earlier table, its entries and the
// earlier folder.
TEST_F(EntriesWithTree, ConstructingTwiceReleasesTheEarlierListing) {
  const int allocationsBefore = environment_.globalAllocCalls();
  const int freesBefore = environment_.globalFreeCalls();
  {
    ObjectRef list = List(tree_);
    ASSERT_EQ(Count(list), 2);
    ObjectRef sub = host().makeFolderItem(tree_.path("sub"));
    host().callMethod<void>(list.get(), "Constructor", sub);
    EXPECT_TRUE(OK(list));
    EXPECT_EQ(Count(list), 2);
    EXPECT_EQ(Folder(list), sub.get());
    EXPECT_EQ(host().refCount(sub.get()), 2);
    host().callMethod<void>(list.get(), "Constructor", nullptr);
    EXPECT_EQ(Count(list), 0);
    EXPECT_EQ(host().refCount(sub.get()), 1);
    EXPECT_EQ(environment_.globalFreeCalls() - freesBefore,
              environment_.globalAllocCalls() - allocationsBefore);
  }
}

}  // namespace
}  // namespace folderscope_test
