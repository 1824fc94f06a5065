// The host's folder-item global methods, looked up once, and folder-item paths as strings.
#include <string>

#include "probe_host.h"

namespace {

using namespace std::string_literals;
using hostsim::ObjectRef;
using hostsim::StringRef;

struct FolderItemMethod {
  const char* probe;
  const char* hostMethod;
  const char* otherProbe;  // the other method, with its own cache
};

// Each row names the other as its otherProbe, so the independence of the two caches is tested in
// both directions.
const FolderItemMethod kMethods[] = {
    {"ProbeGetFolderItem", "GetFolderItem", "ProbeGetTrueFolderItem"},
    {"ProbeGetTrueFolderItem", "GetTrueFolderItem", "ProbeGetFolderItem"},
};

TEST(FolderItemMethods, CallTheHostsMethodLookedUpOnce) {
  for (const FolderItemMethod& m : kMethods) {
    SCOPED_TRACE(m.probe);
    auto host = probe::Load();
    {
      StringRef path = host->makeString("C:\\Temp\\a.txt");
      for (int use = 0; use < 3; ++use) {
        ObjectRef item = host->callGlobal<ObjectRef>(m.probe, path);
        ASSERT_TRUE(item);
        EXPECT_EQ(host->folderItemPath(item.get()), "C:\\Temp\\a.txt");
      }
      // A nil path still reaches the host's method, which is why the count below is 4: three uses
      // with a path and this one.
      EXPECT_TRUE(host->callGlobal<ObjectRef>(m.probe, nullptr).get() == nullptr);
      // One lookup serves all four uses; a second one would mean that the function found was not
      // kept.
      EXPECT_EQ(host->serviceCalls("REALLoadGlobalMethod"), 1);
      EXPECT_EQ(host->serviceCalls(m.hostMethod), 4);
    }
    // path and the items went out of scope with the inner block, so the test holds no references
    // of its own when the host is checked.
    probe::ExpectCleanHost(*host);
  }
}

TEST(FolderItemMethods, NilAfterOneLookupWhenTheHostLacksTheMethod) {
  for (const FolderItemMethod& m : kMethods) {
    SCOPED_TRACE(m.probe);
    hostsim::Settings settings;
    // Withholds the method itself, not REALLoadGlobalMethod, so the lookup takes place and fails,
    // and can be counted.
    settings.withheld = {m.hostMethod};
    auto host = probe::Load(settings);
    {
      StringRef path = host->makeString("C:\\Temp\\a.txt");
      for (int use = 0; use < 3; ++use)
        EXPECT_FALSE(host->callGlobal<ObjectRef>(m.probe, path)) << use;
      // A failed lookup is never repeated, even once the host has the method.
      host->settings().withheld.clear();
      EXPECT_FALSE(host->callGlobal<ObjectRef>(m.probe, path));
      // Still 1 after four uses: three while the method was withheld and one after it came back.
      EXPECT_EQ(host->serviceCalls("REALLoadGlobalMethod"), 1);
      // The other method has its own cache and is found.
      EXPECT_TRUE(host->callGlobal<ObjectRef>(m.otherProbe, path));
      // One failed lookup for the first method plus one successful lookup for the other.
      EXPECT_EQ(host->serviceCalls("REALLoadGlobalMethod"), 2);
    }
    probe::ExpectCleanHost(*host);
  }
}

TEST(FolderItemPaths, InTheSystemEncodingAndInUTF16) {
  auto host = probe::Load();
  {
    // The path is given in UTF-8, where the accented letter takes two bytes, C3 A9. It must come
    // back as the single byte E9 in the system encoding and as E9 00 in UTF-16.
    ObjectRef item = host->makeFolderItem("C:\\Temp\\caf\xc3\xa9.txt");
    StringRef system = host->callGlobal<StringRef>("ProbePathInSystemEncoding", item);
    ASSERT_FALSE(system.isNil());
    EXPECT_EQ(system.bytes(), "C:\\Temp\\caf\xe9.txt");
    EXPECT_EQ(system.encoding(), probe::kEncodingWindowsLatin1);

    StringRef wide = host->callGlobal<StringRef>("ProbePathInUTF16", item);
    ASSERT_FALSE(wide.isNil());
    // The s suffix keeps the whole literal; without it the expected text would end at the first
    // zero byte, after "C". Low bytes come first, so the 16 characters make 32 bytes.
    EXPECT_EQ(wide.bytes(), "C\0:\0\\\0T\0e\0m\0p\0\\\0c\0a\0f\0\xe9\0.\0t\0x\0t\0"s);
    EXPECT_EQ(wide.encoding(), probe::kEncodingUTF16);
  }
  probe::ExpectCleanHost(*host);  // the host's own path string is given back
}

// Two separate causes, one per pass: a nil item on a complete host, and a real item on a host that
// cannot give its path.
TEST(FolderItemPaths, NilForNilOrWithoutTheHostsPath) {
  for (bool withoutPaths : {false, true}) {
    SCOPED_TRACE(withoutPaths ? "host without REALpathFromFolderItem" : "nil folder item");
    hostsim::Settings settings;
    if (withoutPaths) settings.withheld = {"REALpathFromFolderItem"};
    auto host = probe::Load(settings);
    {
      ObjectRef item = withoutPaths ? host->makeFolderItem("C:\\Temp") : ObjectRef();
      for (const char* probe : {"ProbePathInSystemEncoding", "ProbePathInUTF16"})
        EXPECT_TRUE(host->callGlobal<StringRef>(probe, item).isNil()) << probe;
      // With no path there is nothing to convert, so the conversion service must not be called,
      // even with nil.
      EXPECT_EQ(host->serviceCalls("REALConvertString"), 0);
    }
    probe::ExpectCleanHost(*host);
  }
}

}  // namespace
