// Listing real folders: which entries, their flags, sizes, dates and names, the folder items
// built from them, and every way a build can fail or fall back.
#include <algorithm>
#include <set>

#include "file_list.h"
#include "file_list_fixture.h"

namespace folderscope_test {
namespace {

using ListingTest = FileListTest;

TEST_F(ListingTest, ListsEveryEntryButDotAndDotDot) {
  FolderTree tree;
  tree.file("a.txt");
  tree.setAttributes("a.txt", kHidden);
  tree.file("b.txt", "hello");
  tree.file("c.txt");
  tree.folder(".cache");
  tree.folder("sub");
  ObjectRef list = List(tree);
  EXPECT_TRUE(OK(list));
  ASSERT_EQ(Count(list), 5);
  EXPECT_EQ(environment_.openSearches(), 0);

  const struct {
    const char* name;
    bool directory;
    double length;
  } expected[] = {{"a.txt", false, 0.0},
                  {"b.txt", false, 5.0},
                  {"c.txt", false, 0.0},
                  {".cache", true, 0.0},
                  {"sub", true, 0.0}};
  std::set<std::string> names;
  for (int32_t i = 0; i < Count(list); ++i) names.insert(Name(list, i));
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt", ".cache", "sub"}));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const int32_t i = IndexOf(list, e.name);
    ASSERT_GE(i, 0);
    const auto attributes =
        static_cast<uint32_t>(host().callMethod<int32_t>(list.get(), "WinFileAttributes", i));
    EXPECT_EQ(host().callMethod<bool>(list.get(), "Directory", i), e.directory);
    EXPECT_EQ((attributes & kDirectory) != 0, e.directory);
    // Visible is exactly the hidden bit the find functions report.
    EXPECT_EQ(host().callMethod<bool>(list.get(), "Visible", i), (attributes & kHidden) == 0);
    EXPECT_EQ(host().callMethod<double>(list.get(), "PhysicalDataLength", i), e.length);
    EXPECT_EQ(host().callMethod<double>(list.get(), "LogicalDataLength", i), e.length);
    EXPECT_EQ(host().callMethod<StringRef>(list.get(), "DisplayName", i).bytes(), e.name);
    for (const char* zero : {"PhysicalResourceLength", "LogicalResourceLength", "BackupDate",
                             "AttributeModificationDate"})
      EXPECT_EQ(host().callMethod<double>(list.get(), zero, i), 0.0) << zero;
    EXPECT_EQ(host().callMethod<int32_t>(list.get(), "FinderFlags", i), 0);
  }
  // As Win32 reports them (shared/win32-facts.md): files are ARCHIVE, a folder DIRECTORY; the
  // hidden bit set on a.txt shows, and Wine reports every dot name hidden as well.
  EXPECT_EQ(host().callMethod<int32_t>(list.get(), "WinFileAttributes", IndexOf(list, "a.txt")),
            0x22);
  EXPECT_EQ(host().callMethod<int32_t>(list.get(), "WinFileAttributes", IndexOf(list, "b.txt")),
            0x20);
  EXPECT_EQ(host().callMethod<int32_t>(list.get(), "WinFileAttributes", IndexOf(list, "sub")),
            0x10);
  EXPECT_EQ(host().callMethod<int32_t>(list.get(), "WinFileAttributes", IndexOf(list, ".cache")),
            0x12);
  EXPECT_TRUE(host().callMethod<bool>(list.get(), "Visible", IndexOf(list, "sub")));
}

TEST_F(ListingTest, SizesBeyondFourGiBAndHiddenReadOnlyFiles) {
  FolderTree tree;
  tree.sizedFile("big", uint64_t{5} << 30);
  tree.file("hr.txt", "x");
  tree.setAttributes("hr.txt", kHidden | kReadOnly);
  ObjectRef list = List(tree);
  ASSERT_EQ(Count(list), 2);
  const int32_t big = IndexOf(list, "big"), hr = IndexOf(list, "hr.txt");
  EXPECT_EQ(host().callMethod<double>(list.get(), "PhysicalDataLength", big), 5368709120.0);
  EXPECT_EQ(host().callMethod<double>(list.get(), "LogicalDataLength", big), 5368709120.0);
  EXPECT_EQ(host().callMethod<int32_t>(list.get(), "WinFileAttributes", hr), 0x23);
  EXPECT_FALSE(host().callMethod<bool>(list.get(), "Visible", hr));
}

// The outcome of a build of each kind of folder.
TEST_F(ListingTest, BuildsThatFindNothing) {
  FolderTree tree;
  tree.folder("empty");
  tree.file("file.txt", "data");
  const struct {
    const char* what;
    std::optional<std::string> path;
    bool ok;
  } cases[] = {
      {"an empty folder", tree.path("empty"), true},
      {"a missing folder", tree.path("missing"), false},
      {"a folder below a missing one", tree.path("missing/deeper"), false},
      {"a file", tree.path("file.txt"), false},
      {"a nil folder", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectRef list = List(c.path);
    EXPECT_EQ(OK(list), c.ok);
    EXPECT_EQ(Count(list), 0);
    if (c.path) {
      ASSERT_NE(Folder(list), nullptr);  // kept whatever the outcome
      EXPECT_EQ(host().folderItemPath(Folder(list)), *c.path);
      EXPECT_EQ(host().refCount(Folder(list)), 1);
    } else {
      EXPECT_EQ(Folder(list), nullptr);
    }
    EXPECT_TRUE(host().callMethod<StringRef>(list.get(), "Name", 0).isNil());
    EXPECT_EQ(environment_.openSearches(), 0);
  }
}

TEST_F(ListingTest, DatesAreWholeSecondsSince1904) {
  FolderTree tree;
  const struct {
    const char* name;
    int64_t fileTime;
    double date;
  } cases[] = {
      {"at1904", FileTimeOfHostDate(0), 0.0},
      {"one-second-later", FileTimeOfHostDate(1), 1.0},
      {"almost-two-seconds-later", FileTimeOfHostDate(1, kTicksPerSecond - 1), 1.0},
      {"2001", 126256467061234567, 3064017906.0},  // 2001-02-03 04:05:06.1234567
  };
  for (const auto& c : cases) {
    tree.file(c.name);
    tree.setModified(c.name, c.fileTime);
  }
  ObjectRef list = List(tree);
  ASSERT_EQ(Count(list), static_cast<int32_t>(std::size(cases)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t i = IndexOf(list, c.name);
    EXPECT_EQ(Date(list, "ModificationDate", i), c.date);
    EXPECT_EQ(Date(list, "LastAccessDate", i), c.date);
    // Wine reports the modification time as the creation time.
    EXPECT_EQ(Date(list, "CreationDate", i), c.date);
  }
}

// A drive root has no "." or "..", and a path ending in "\" gets no second one.
TEST_F(ListingTest, DriveRootAndPathsEndingInASeparator) {
  ObjectRef root = List(std::optional<std::string>("Z:\\"));
  EXPECT_TRUE(OK(root));
  ASSERT_GT(Count(root), 0);
  for (int32_t i = 0; i < Count(root); ++i) {
    const std::string name = Name(root, i);
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
  }
  EXPECT_EQ(ItemPath(root, "Item", 0), "Z:\\" + Name(root, 0));

  FolderTree tree;
  tree.file("a.txt");
  ObjectRef list = List(std::optional<std::string>(tree.path() + "\\"));
  EXPECT_TRUE(OK(list));
  ASSERT_EQ(Count(list), 1);
  EXPECT_EQ(ItemPath(list, "Item", 0), tree.path("a.txt"));
  EXPECT_EQ(ItemPath(list, "TrueItem", 0), tree.path("a.txt"));
}

TEST_F(ListingTest, ItemsThroughTheHostsGlobalMethods) {
  FolderTree tree;
  tree.file("a.txt");
  tree.folder("sub");
  ObjectRef list = List(tree);
  ASSERT_EQ(Count(list), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ItemPath(list, "Item", i), tree.path(Name(list, i)));
    EXPECT_EQ(ItemPath(list, "TrueItem", i), tree.path(Name(list, i)));
  }
  EXPECT_EQ(host().serviceCalls("GetFolderItem"), 2);
  EXPECT_EQ(host().serviceCalls("GetTrueFolderItem"), 2);
  EXPECT_EQ(host().serviceCalls("FolderItemFromPath"), 0);
}

TEST_F(ListingTest, ItemsAreNilWithoutTheHostsGlobalMethod) {
  hostsim::Settings settings;
  settings.withheld = {"GetFolderItem"};
  Load(settings);
  FolderTree tree;
  tree.file("a.txt");
  ObjectRef list = List(tree);
  ASSERT_EQ(Count(list), 1);
  EXPECT_EQ(ItemPath(list, "Item", 0), "(nil)");
  EXPECT_EQ(ItemPath(list, "Item", 0), "(nil)");
  EXPECT_EQ(host().resolverAsks("REALLoadGlobalMethod"), 1);
  EXPECT_EQ(ItemPath(list, "TrueItem", 0), tree.path("a.txt"));
}

// Names keep their characters: UTF-8 from the wide functions, Windows-1252 bytes from the narrow
// ones, where characters outside the code page become '?'.
TEST_F(ListingTest, NamesInTheEncodingOfTheFunctionsThatFoundThem) {
  FolderTree tree;
  tree.file("caf\xC3\xA9.txt");
  tree.file("\xE6\x97\xA5\xE6\x9C\xAC.txt");
  {
    ObjectRef list = List(tree);
    ASSERT_EQ(Count(list), 2);
    for (const char* name : {"caf\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}) {
      SCOPED_TRACE(name);
      const int32_t i = IndexOf(list, name);
      ASSERT_GE(i, 0);
      EXPECT_EQ(host().callMethod<StringRef>(list.get(), "Name", i).encoding(),
                hostabi::kEncodingUTF8);
      EXPECT_EQ(ItemPath(list, "Item", i), tree.path(name));
    }
  }
  environment_.failWideFind();
  ObjectRef list = List(tree);
  EXPECT_TRUE(OK(list));
  ASSERT_EQ(Count(list), 2);
  EXPECT_GT(environment_.wideFindFirstCalls(), 0);
  EXPECT_GT(environment_.narrowFindFirstCalls(), 0);
  for (const char* name : {"caf\xE9.txt", "??.txt"}) {
    SCOPED_TRACE(name);
    const int32_t i = IndexOf(list, name);
    ASSERT_GE(i, 0);
    EXPECT_EQ(host().callMethod<StringRef>(list.get(), "Name", i).encoding(),
              hostabi::kEncodingWindowsLatin1);
  }
  // Both items of a narrow name come from FolderItemFromPath, for the same text, with the name in
  // the path's encoding: the item names the file.
  const int globalCalls =
      host().serviceCalls("GetFolderItem") + host().serviceCalls("GetTrueFolderItem");
  const int32_t i = IndexOf(list, "caf\xE9.txt");
  EXPECT_EQ(ItemPath(list, "Item", i), tree.path("caf\xC3\xA9.txt"));
  EXPECT_EQ(ItemPath(list, "TrueItem", i), tree.path("caf\xC3\xA9.txt"));
  EXPECT_EQ(host().serviceCalls("FolderItemFromPath"), 2);
  EXPECT_EQ(host().serviceCalls("GetFolderItem") + host().serviceCalls("GetTrueFolderItem"),
            globalCalls);
}

// A narrow name joined onto a folder whose path the host keeps in UTF-8 with characters beyond
// ASCII: the item still names the entry (the path is converted to the name's encoding first).
TEST_F(ListingTest, NarrowNamesInAFolderWithCharactersBeyondASCII) {
  FolderTree tree;
  const std::string folder = "dossier-\xC3\xA9t\xC3\xA9";
  tree.folder(folder);
  tree.file(folder + "/caf\xC3\xA9.txt");
  environment_.failWideFind();
  ObjectRef list = List(tree, folder);
  ASSERT_TRUE(OK(list));
  ASSERT_EQ(Count(list), 1);
  for (const char* method : {"Item", "TrueItem"})
    EXPECT_EQ(ItemPath(list, method, 0), tree.path(folder + "/caf\xC3\xA9.txt")) << method;
}

// The counting pass finds the wide functions working, the fill pass does not: each pass makes
// its own choice.
TEST_F(ListingTest, EachPassFallsBackOnItsOwn) {
  FolderTree tree;
  tree.file("a.txt");
  tree.file("b.txt");
  environment_.failWideFind(1);
  ObjectRef list = List(tree);
  EXPECT_TRUE(OK(list));
  ASSERT_EQ(Count(list), 2);
  EXPECT_EQ(environment_.wideFindFirstCalls(), 2);
  EXPECT_EQ(environment_.narrowFindFirstCalls(), 1);
  EXPECT_EQ(host().callMethod<StringRef>(list.get(), "Name", 0).encoding(),
            hostabi::kEncodingWindowsLatin1);
}

TEST_F(ListingTest, NoWideFindFunctionAtLoadFailsEveryBuild) {
  environment_.withholdWideFindExport();
  Load();
  FolderTree tree;
  tree.file("a.txt");
  ObjectRef list = List(tree);
  EXPECT_FALSE(OK(list));
  EXPECT_EQ(Count(list), 0);
  EXPECT_EQ(environment_.narrowFindFirstCalls(), 0);  // no narrow attempt either
}

// Paths longer than MAX_PATH: the wide functions list them; the narrow ones refuse them with
// ERROR_FILENAME_EXCED_RANGE, as Win32 does, so the build fails.
TEST_F(ListingTest, FolderPathsLongerThanMaxPath) {
  FolderTree tree;
  const std::string part(100, 'L');
  const std::string deep = part + "/" + part + "/" + part;
  tree.folder(deep);
  tree.file(deep + "/f1");
  tree.file(deep + "/f2");
  ASSERT_GT(tree.path(deep).size(), 300u);
  ObjectRef list = List(tree, deep);
  EXPECT_TRUE(OK(list));
  ASSERT_EQ(Count(list), 2);
  EXPECT_EQ(ItemPath(list, "Item", IndexOf(list, "f2")), tree.path(deep + "/f2"));

  environment_.failWideFind();
  ObjectRef narrow = List(tree, deep);
  EXPECT_FALSE(OK(narrow));
  EXPECT_EQ(Count(narrow), 0);
}

// A find record whose name fills all 260 units: the whole name is kept, nothing is read past it.
TEST_F(ListingTest, NamesFillingTheWholeFindRecord) {
  FolderTree tree;
  tree.file("a");
  environment_.overfillFoundNames();
  const std::string full = "a" + std::string(259, 'x');
  ObjectRef wide = List(tree);
  ASSERT_EQ(Count(wide), 1);
  EXPECT_EQ(Name(wide, 0), full);
  EXPECT_EQ(ItemPath(wide, "Item", 0), tree.path() + "\\" + full);

  environment_.failWideFind();
  ObjectRef narrow = List(tree);
  ASSERT_EQ(Count(narrow), 1);
  EXPECT_EQ(Name(narrow, 0), full);
  EXPECT_EQ(ItemPath(narrow, "Item", 0), tree.path() + "\\" + full);
}

TEST_F(ListingTest, AllocationFailures) {
  FolderTree tree;
  tree.file("a.txt");
  tree.file("b.txt");
  // No entry record: the entries are left out, the build still succeeds.
  environment_.failGlobalAllocOfSize(sizeof(folderscope::FileListEntry));
  ObjectRef noEntries = List(tree);
  EXPECT_TRUE(OK(noEntries));
  EXPECT_EQ(Count(noEntries), 0);
  // No table: the build fails.
  environment_.failGlobalAllocOfSize((2 + 10) * sizeof(void*));
  ObjectRef noTable = List(tree);
  EXPECT_FALSE(OK(noTable));
  EXPECT_EQ(Count(noTable), 0);
  // No buffer at all: every pass fails.
  environment_.failGlobalAlloc(0, 1000);
  ObjectRef nothing = List(tree);
  EXPECT_FALSE(OK(nothing));
  environment_.failGlobalAlloc(0, 0);
  EXPECT_EQ(environment_.openSearches(), 0);
}

TEST_F(ListingTest, AHundredThousandEntries) {
  FolderTree tree;
#if defined(_WIN32)
  // Wine compares each new name with every name in the folder, so making 100,000 files there
  // takes most of an hour; the native build lists 100,000, this build fewer.
  constexpr int kEntries = 3000;
#else
  constexpr int kEntries = 100000;
#endif
  tree.files("f", kEntries);
  ObjectRef list = List(tree);
  EXPECT_TRUE(OK(list));
  ASSERT_EQ(Count(list), kEntries);
  EXPECT_EQ(Name(list, 0), "f0");  // the find functions' order
  host().callMethod<void>(list.get(), "SortByModificationDate");
  double previous = 0.0;
  for (int32_t i = 0; i < kEntries; i += 997) {
    const double date = Date(list, "ModificationDate", i);
    EXPECT_GE(date, previous);
    previous = date;
  }
}

}  // namespace
}  // namespace folderscope_test
