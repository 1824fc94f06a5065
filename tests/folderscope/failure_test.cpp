// FileListZVK with each allocation, each find call and each host service it uses failing in
// turn: constructing on a folder, constructing from another list, Item and TrueItem, both
// sorts. Whatever failed, the list stays one the Part allows (OK false with nothing listed, or
// the entries it could keep), nothing leaks, and it works again once nothing fails.
#include <algorithm>
#include <map>
#include <set>

#include "failure_runs.h"
#include "file_list_fixture.h"

namespace folderscope_test {
namespace {

using testenv::FailureRun;
using testenv::FailureScenario;
using testenv::FailureTarget;

// The top level of the tree that SetUp builds. The file inside "sub" is left out because a listing
// does not descend, so a full list of this folder has a Count of 3.
const std::vector<std::string> kNames = {"a.txt", "b.txt", "sub"};

int32_t CountOf(Host& host, const ObjectRef& list) {
  return *Field<int32_t>(host, list.get(), "Count");
}
bool OKOf(Host& host, const ObjectRef& list) {
  // OK is held in one byte, and a byte other than zero reads as true.
  return *Field<uint8_t>(host, list.get(), "OK") != 0;
}
std::string NameOf(Host& host, const ObjectRef& list, int32_t index) {
  return host.callMethod<StringRef>(list.get(), "Name", index).bytes();
}
// "(nil)" stands for a missing item, so results can be stored and compared as plain strings. A
// real path could not be mistaken for it.
std::string ItemPathOf(Host& host, const ObjectRef& list, const char* method, int32_t index) {
  ObjectRef item = host.callMethod<ObjectRef>(list.get(), method, index);
  return item ? host.folderItemPath(item.get()) : std::string("(nil)");
}

// What a list may hold after a build that met a failure: nothing (OK false), or entries of the
// folder, each once, as many as could be kept (OK true).
void ExpectAllowedListing(Host& host, const ObjectRef& list,
                          const std::vector<std::string>& names) {
  const int32_t count = CountOf(host, list);
  // The rule runs one way: OK false requires a Count of 0, while OK true with fewer entries than
  // the folder has, even none, is accepted.
  if (!OKOf(host, list)) {
    EXPECT_EQ(count, 0);
  }
  EXPECT_LE(count, static_cast<int32_t>(names.size()));
  std::set<std::string> seen;
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = NameOf(host, list, i);
    if (name.empty()) continue;  // the host could not make the string just now
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // insert gives false in second when the name is already in the set, so a repeated entry is
    // caught even where Count stays within the limit.
    EXPECT_TRUE(seen.insert(name).second) << name << " listed twice";
  }
}

// The list works once nothing fails: built again on the same folder it holds every entry, and
// the queries, items and sorts answer.
void ExpectWorksAgain(Host& host, const ObjectRef& list, const std::string& folder,
                      const std::vector<std::string>& names) {
  ObjectRef item = host.makeFolderItem(folder);
  // The list is constructed again without a Close first, so this also runs over whatever state the
  // failed build left behind.
  host.callMethod<void>(list.get(), "Constructor", item);
  // An ASSERT here returns from this helper only. The calling scenario goes on, and RunAll then
  // stops at the recorded failure.
  ASSERT_TRUE(OKOf(host, list));
  ASSERT_EQ(CountOf(host, list), static_cast<int32_t>(names.size()));
  host.callMethod<void>(list.get(), "SortByModificationDate");
  host.callMethod<void>(list.get(), "SortByCreationDate");
  std::set<std::string> seen;
  for (int32_t i = 0; i < CountOf(host, list); ++i) {
    const std::string name = NameOf(host, list, i);
    seen.insert(name);
    EXPECT_EQ(ItemPathOf(host, list, "TrueItem", i), folder + "\\" + name);
  }
  // Together with the equal Count this shows that each name is listed exactly once: with three
  // names, a duplicate among three entries would leave only two in the set.
  EXPECT_EQ(seen, std::set<std::string>(names.begin(), names.end()));
  host.callMethod<void>(list.get(), "Close");
}

// googletest makes a new fixture for each test, so the tree and the point totals start afresh and
// no test sees another's counts.
class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.file("a.txt", "abc");
    tree_.file("b.txt");
    tree_.folder("sub");
    tree_.file("sub/inner.txt");
  }

  // Runs the scenario for every target, adding up each target's failure points.
  void RunAll(const FailureScenario& scenario, const std::vector<FailureTarget>& targets) {
    for (const FailureTarget& target : targets) {
      // The totals are keyed by the target's description and added up, so a test that calls RunAll
      // for a wide and a narrow round gets the sum of both.
      points_[target.describe()] += testenv::RunWithEachFailure(environment_, scenario, target);
      // Once an expectation has failed, the remaining targets are skipped, so their points stay
      // uncounted.
      if (HasFailure()) return;
    }
  }
  // A name that was never run is inserted with 0, so a misspelt target fails its minimum instead
  // of passing unnoticed.
  int Points(const std::string& target) { return points_[target]; }

  // Declared first and so destroyed last, after the tree and the totals.
  testenv::Environment environment_;
  FolderTree tree_;
  std::map<std::string, int> points_;
};

// What Folderscope calls, whatever the path it takes.
std::vector<FailureTarget> Targets() {
  // One list serves several scenarios, and not each of them need reach every target. The tests
  // therefore state their own minimum points for the calls that matter to them.
  return {FailureTarget::Allocations(),
          FailureTarget::Allocations(-1),
          FailureTarget::Call("GlobalAlloc"),
          FailureTarget::Call("FindFirstFileW"),
          FailureTarget::Call("FindFirstFileA"),
          FailureTarget::Service("REALpathFromFolderItem"),
          FailureTarget::Service("REALConvertString"),
          FailureTarget::Service("REALBuildString"),
          FailureTarget::Service("FolderItemFromPath"),
          FailureTarget::Service("GetFolderItem"),
          FailureTarget::Service("GetTrueFolderItem")};
}

TEST_F(FailureTest, ConstructOnAFolder) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide find functions" : "narrow find functions");
    // The scenario is run again for each failure point, so it creates its list and folder item
    // itself and carries no object over from an earlier run.
    FailureScenario scenario{std::string("Constructor(folder), ") + (wide ? "wide" : "narrow"),
                             [&](FailureRun& run) {
                               Host& host = run.host();
                               if (!run.load("folderscope")) return;
                               // 0 makes the wide search fail so that the narrow one is used, and
                               // -1 lets it work. It is set on each run because the two rounds
                               // share the environment.
                               run.environment().failWideFind(wide ? -1 : 0);
                               ObjectRef list = host.newInstance("FileListZVK");
                               ObjectRef folder = host.makeFolderItem(tree_.path());
                               // Armed only now, so that loading and creating the two objects
                               // cannot take the failure meant for the constructor.
                               run.arm();
                               host.callMethod<void>(list.get(), "Constructor", folder);
                               // Disarmed before the checks, which call the host and the list
                               // themselves and would otherwise meet the failure.
                               run.disarm();
                               ExpectAllowedListing(host, list, kNames);
                               ExpectWorksAgain(host, list, tree_.path(), kNames);
                             }};
    RunAll(scenario, Targets());
  }
  environment_.failWideFind(-1);
  // The build allocates its table, one block per entry and the patterns and paths of both
  // passes, and searches twice; each can fail.
  EXPECT_GE(Points("GlobalAlloc"), 4 + 3);
  // These minimums are totals over the wide and narrow rounds.
  EXPECT_GE(Points("FindFirstFileW"), 2);
  EXPECT_GE(Points("FindFirstFileA"), 2);
  EXPECT_GE(Points("REALpathFromFolderItem"), 2);
}

TEST_F(FailureTest, ConstructFromAnotherList) {
  FailureScenario scenario{"Constructor(filelist, index)", [&](FailureRun& run) {
                             Host& host = run.host();
                             if (!run.load("folderscope")) return;
                             ObjectRef other = host.newInstance("FileListZVK");
                             ObjectRef folder = host.makeFolderItem(tree_.path());
                             host.callMethod<void>(other.get(), "Constructor", folder);
                             // The index is looked up by name, so the test does not depend on the
                             // order in which the search returns the entries.
                             int32_t sub = -1;
                             for (int32_t i = 0; i < CountOf(host, other); ++i)
                               if (NameOf(host, other, i) == "sub") sub = i;
                             ASSERT_GE(sub, 0);
                             ObjectRef list = host.newInstance("FileListZVK");
                             run.arm();
                             host.callMethod<void>(list.get(), "Constructor", other, sub);
                             run.disarm();
                             ExpectAllowedListing(host, list, {"inner.txt"});
                             // Folder may be nil if the failure came before the entry's item was
                             // obtained. If it is set, it must be the right folder, and temporary
                             // references must be gone even after a failed build.
                             REALobject kept = *Field<REALobject>(host, list.get(), "Folder");
                             if (kept != nullptr) {
                               EXPECT_EQ(host.folderItemPath(kept), tree_.path("sub"));
                               EXPECT_EQ(host.refCount(kept), 1);  // the list's own lock only
                             }
                             ExpectWorksAgain(host, list, tree_.path("sub"), {"inner.txt"});
                           }};
  RunAll(scenario, Targets());
  EXPECT_GE(Points("REALpathFromFolderItem"), 1);
}

TEST_F(FailureTest, ItemAndTrueItem) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide names" : "narrow names");
    FailureScenario scenario{
        std::string("Item and TrueItem, ") + (wide ? "wide" : "narrow"), [&](FailureRun& run) {
          Host& host = run.host();
          if (!run.load("folderscope")) return;
          // Only the building of the list differs between the rounds: the narrow search fills the
          // entries, and the wide one is restored before the items are asked for.
          if (!wide) run.environment().failWideFind();
          ObjectRef list = host.newInstance("FileListZVK");
          ObjectRef folder = host.makeFolderItem(tree_.path());
          host.callMethod<void>(list.get(), "Constructor", folder);
          run.environment().failWideFind(-1);
          ASSERT_EQ(CountOf(host, list), 3);
          std::vector<std::string> paths[2];
          // Results are only collected while armed and are judged after disarming, since the
          // expected path needs Name to answer. Three entries by two methods make six calls in
          // each round.
          run.arm();
          for (int32_t i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k)
              paths[k].push_back(ItemPathOf(host, list, k ? "TrueItem" : "Item", i));
          run.disarm();
          for (int32_t i = 0; i < 3; ++i) {
            const std::string expected = tree_.path() + "\\" + NameOf(host, list, i);
            for (int k = 0; k < 2; ++k) {
              // nil where something failed, else the entry's item
              if (paths[k][i] != "(nil)") {
                EXPECT_EQ(paths[k][i], expected);
              }
              // The same call is repeated with nothing failing, so an item that was nil a moment
              // ago must now be found: the failure may not leave a lasting mark on the entry.
              EXPECT_EQ(ItemPathOf(host, list, k ? "TrueItem" : "Item", i), expected);
            }
          }
        }};
    RunAll(scenario, Targets());
  }
  // The two rounds make twelve item calls in all, so six asks for one failure point in every
  // second call on average.
  EXPECT_GE(Points("GlobalAlloc"), 6);
  EXPECT_GE(Points("REALConvertString"), 6);
  EXPECT_GE(Points("FolderItemFromPath"), 6);
}

// A global method the host could not find once is not looked up again (the Part's rule for
// CallGetFolderItem), so there the later items stay nil.
TEST_F(FailureTest, ItemsWhenTheGlobalMethodsLookupFails) {
  FailureScenario scenario{
      "Item after a failed lookup", [&](FailureRun& run) {
        Host& host = run.host();
        if (!run.load("folderscope")) return;
        ObjectRef list = host.newInstance("FileListZVK");
        ObjectRef folder = host.makeFolderItem(tree_.path());
        host.callMethod<void>(list.get(), "Constructor", folder);
        run.arm();
        const std::string first = ItemPathOf(host, list, "Item", 0);
        const std::string firstTrue = ItemPathOf(host, list, "TrueItem", 0);
        run.disarm();
        const bool failed = run.met();
        // Exactly when the run met its failure is one of the two first items nil. A run that met
        // none must give both.
        EXPECT_EQ(first == "(nil)" || firstTrue == "(nil)", failed);
        // Each method is compared with its own first answer. If the lookup behind Item failed,
        // Item stays nil for entry 1 too, while TrueItem is judged by what it gave for entry 0.
        EXPECT_EQ(ItemPathOf(host, list, "Item", 1) == "(nil)", first == "(nil)");
        EXPECT_EQ(ItemPathOf(host, list, "TrueItem", 1) == "(nil)", firstTrue == "(nil)");
      }};
  RunAll(scenario, {FailureTarget::Service("REALLoadGlobalMethod")});
  // One lookup for each of the two methods. A larger number would mean that a lookup is repeated.
  EXPECT_EQ(Points("REALLoadGlobalMethod"), 2);
}

TEST_F(FailureTest, BothSorts) {
  // Three files share date 5, so sorting by date alone does not settle their order. The one-letter
  // names let a whole order be read as one string, such as "fgdeh".
  const struct {
    const char* name;
    int64_t date;
  } files[] = {{"d", 5}, {"e", 5}, {"f", 1}, {"g", 3}, {"h", 5}};
  tree_.folder("dated");
  for (const auto& f : files) {
    tree_.file("dated/" + std::string(f.name));
    // Only the modification date is set. Creation dates are those the files got when made, so no
    // fixed order is written down for either sort.
    tree_.setModified("dated/" + std::string(f.name), FileTimeOfHostDate(f.date));
  }
  const auto order = [](Host& host, const ObjectRef& list) {
    std::string names;
    for (int32_t i = 0; i < CountOf(host, list); ++i) names += NameOf(host, list, i);
    return names;
  };
  FailureScenario scenario{"both sorts", [&](FailureRun& run) {
                             Host& host = run.host();
                             if (!run.load("folderscope")) return;
                             ObjectRef folder = host.makeFolderItem(tree_.path("dated"));
                             // A second list of the same folder is sorted with nothing failing and
                             // supplies the expected orders.
                             ObjectRef reference = host.newInstance("FileListZVK");
                             ObjectRef list = host.newInstance("FileListZVK");
                             host.callMethod<void>(reference.get(), "Constructor", folder);
                             host.callMethod<void>(list.get(), "Constructor", folder);
                             ASSERT_EQ(CountOf(host, list), 5);
                             std::string expected[2];
                             const char* sorts[] = {"SortByModificationDate", "SortByCreationDate"};
                             for (int s = 0; s < 2; ++s) {
                               // Both lists go through the sorts in the same sequence, because the
                               // second sort starts from the order the first one left, which can
                               // decide how ties fall.
                               host.callMethod<void>(reference.get(), sorts[s]);
                               expected[s] = order(host, reference);
                             }
                             std::string got[2];
                             run.arm();
                             for (int s = 0; s < 2; ++s) {
                               host.callMethod<void>(list.get(), sorts[s]);
                               got[s] = order(host, list);
                             }
                             run.disarm();
                             // The order is the procedure's, whether or not it had room to work in.
                             EXPECT_EQ(got[0], expected[0]);
                             EXPECT_EQ(got[1], expected[1]);
                           }};
  RunAll(scenario, {FailureTarget::Allocations(), FailureTarget::Call("GlobalAlloc")});
  // Without allocations to fail, the comparisons above would hold without having tested anything.
  EXPECT_GE(Points("GlobalAlloc"), 2);
}

}  // namespace
}  // namespace folderscope_test
