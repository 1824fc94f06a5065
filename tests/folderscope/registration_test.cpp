// What Folderscope registers: one class, read back from its record by word index.
#include "file_list_fixture.h"

namespace folderscope_test {
namespace {

using RegistrationTest = FileListTest;

// The test compares this table with the registered methods position by position and as exact text,
// so order, spelling and letter case all count ("Boolean" in the first entry, "boolean" for
// Visible). A method added to the class needs its line here at the same position.
const char* const kDeclarations[] = {
    "IsBundle(index as integer) as Boolean",
    "FinderFlags(index as integer) as Integer",
    "FSRef(index as integer) as memoryblock",
    "HFSUniStr255(index as integer) as memoryblock",
    "Creator(index as integer) as string",
    "Type(index as integer) as string",
    "Name(index as integer) as string",
    "DisplayName(index as integer) as string",
    "Visible(index as integer) as boolean",
    "Directory(index as integer) as boolean",
    "Item(index as integer) as folderitem",
    "TrueItem(index as integer) as folderitem",
    "PhysicalDataLength(index as integer) as double",
    "LogicalDataLength(index as integer) as double",
    "PhysicalResourceLength(index as integer) as double",
    "LogicalResourceLength(index as integer) as double",
    "Close",
    "Constructor(filelist as FileListZVK, index as integer)",
    "Constructor(folder as folderitem)",
    "Constructor",
    "CreationDate(index as integer) as double",
    "ModificationDate(index as integer) as double",
    "LastAccessDate(index as integer) as double",
    "BackupDate(index as integer) as double",
    "AttributeModificationDate(index as integer) as double",
    "SortByModificationDate",
    "SortByCreationDate",
    "WinFileAttributes(index as integer) as integer",
    "NodeID(index as integer) as integer",
    "ParentDirectoryID(index as integer) as integer",
};

TEST_F(RegistrationTest, RegistersTheFileListClass) {
  const hostsim::Registry& r = host().registry();
  EXPECT_EQ(r.pluginVersion, 9);
  // The size is asserted, not just expected, because classes[0] is read below and would be out of
  // range in an empty registry.
  ASSERT_EQ(r.classes.size(), 1u);
  EXPECT_TRUE(r.globalMethods.empty());
  const hostsim::ClassInfo& c = r.classes[0];
  EXPECT_EQ(c.name, "FileListZVK");
  EXPECT_EQ(c.superclass, "");
  EXPECT_EQ(c.flags, 4u);
  // This slot stays zero although the class has constructors: the three are registered as ordinary
  // methods named Constructor, at positions 17 to 19 of the table.
  EXPECT_EQ(c.constructor, 0u);
  EXPECT_TRUE(c.classMethods.empty());

  const struct {
    const char* name;
    const char* type;
  } properties[] = {{"Folder", "Folderitem"}, {"Count", "Integer"}, {"OK", "Boolean"}};
  // Stops the test on a different count, since the loop indexes both lists with the same i.
  ASSERT_EQ(c.properties.size(), std::size(properties));
  for (size_t i = 0; i < std::size(properties); ++i) {
    const hostsim::PropertyInfo& p = c.properties[i];
    EXPECT_EQ(p.name, properties[i].name);
    EXPECT_EQ(p.type, properties[i].type);
    EXPECT_EQ(p.flags, 6u) << p.name;
    EXPECT_TRUE(p.standardGetter && p.standardSetter) << p.name;
    EXPECT_EQ(p.group, "") << p.name;
    EXPECT_TRUE(p.enumeration.empty()) << p.name;
  }
  // Three distinct fields.
  EXPECT_NE(c.properties[0].parameter, c.properties[1].parameter);
  EXPECT_NE(c.properties[1].parameter, c.properties[2].parameter);
  // The first two checks do not imply this one: parameters 1, 2, 1 would pass both.
  EXPECT_NE(c.properties[0].parameter, c.properties[2].parameter);

  // The later use of methods[16] relies on this check as well as the loop does.
  ASSERT_EQ(c.methods.size(), std::size(kDeclarations));
  for (size_t i = 0; i < std::size(kDeclarations); ++i) {
    EXPECT_EQ(c.methods[i].declarationText, kDeclarations[i]);
    EXPECT_EQ(c.methods[i].flags, 4u) << kDeclarations[i];
    EXPECT_EQ(c.methods[i].setter, 0u) << kDeclarations[i];
  }
  // One function is both Close and the destructor.
  EXPECT_EQ(c.destructor, c.methods[16].function);
}

// Old hosts take three-word method records and have no class methods; the class registers on
// each alike.
TEST_F(RegistrationTest, RegistersOnOldHosts) {
  // 0.0 is not passed off as a real version: the next lines withhold the version service, so that
  // pass covers a host that cannot tell its version at all.
  for (double version : {5.0, 2006.0, 0.0}) {
    SCOPED_TRACE(version);
    hostsim::Settings settings;
    settings.version = version;
    if (version == 0.0) settings.withheld = {"REALGetRBVersion"};
    Load(settings);
    ASSERT_EQ(host().registry().classes.size(), 1u);
    // Only the number of methods is compared here. Their texts are checked on the default host in
    // the test above.
    EXPECT_EQ(host().registry().classes[0].methods.size(), std::size(kDeclarations));
    EXPECT_EQ(host().problemReport(), "");
  }
}

}  // namespace
}  // namespace folderscope_test
