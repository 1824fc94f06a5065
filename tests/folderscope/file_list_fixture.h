// A host with Folderscope loaded, and what its tests share: making lists, reading the fields the
// host reads itself, and the check that ends every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "folder_tree.h"
#include "host_sim.h"
#include "test_environment.h"

namespace folderscope_test {

using hostsim::Host;
using hostsim::ObjectRef;
using hostsim::StringRef;

inline constexpr uint32_t kHidden = 0x2;
inline constexpr uint32_t kReadOnly = 0x1;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kArchive = 0x20;
inline constexpr uint32_t kNormal = 0x80;

// A field of an object at the offset its property record names.
template <class T>
T* Field(const Host& host, REALobject object, std::string_view property) {
  const hostsim::ClassInfo* info = host.registry().findClass("FileListZVK");
  if (info == nullptr) return nullptr;
  for (const hostsim::PropertyInfo& p : info->properties)
    if (p.name == property) return reinterpret_cast<T*>(host.instanceData(object) + p.parameter);
  return nullptr;
}

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(); }
  void TearDown() override {
    lists_.clear();
    EXPECT_EQ(host_->problemReport(), "");
    EXPECT_EQ(host_->ledgerReport(), "");
  }

  // A fresh host (with its own copy of the plug-in), for settings made before the load.
  void Load(hostsim::Settings settings = {}) {
    host_.reset();
    host_ = std::make_unique<Host>(std::move(settings));
    ASSERT_TRUE(host_->load(Host::PluginPath("folderscope"))) << host_->problemReport();
  }

  Host& host() { return *host_; }

  // A new list, made by Constructor(folder) of a folder item for `path` (nil: a nil folder).
  ObjectRef List(const std::optional<std::string>& path) {
    ObjectRef list = host_->newInstance("FileListZVK");
    if (path) {
      ObjectRef folder = host_->makeFolderItem(*path);
      host_->callMethod<void>(list.get(), "Constructor", folder);
    } else {
      host_->callMethod<void>(list.get(), "Constructor", nullptr);
    }
    return list;
  }
  ObjectRef List(const FolderTree& tree, const std::string& relative = "") {
    return List(std::optional<std::string>(tree.path(relative)));
  }

  int32_t Count(const ObjectRef& list) { return *Field<int32_t>(*host_, list.get(), "Count"); }
  bool OK(const ObjectRef& list) { return *Field<uint8_t>(*host_, list.get(), "OK") != 0; }
  REALobject Folder(const ObjectRef& list) {
    return *Field<REALobject>(*host_, list.get(), "Folder");
  }
  // As a script assigning Count would.
  void SetCount(const ObjectRef& list, int32_t count) {
    *Field<int32_t>(*host_, list.get(), "Count") = count;
  }

  std::string Name(const ObjectRef& list, int32_t index) {
    return host_->callMethod<StringRef>(list.get(), "Name", index).bytes();
  }
  // The index of the entry named `name`, or -1.
  int32_t IndexOf(const ObjectRef& list, const std::string& name) {
    for (int32_t i = 0; i < Count(list); ++i)
      if (Name(list, i) == name) return i;
    return -1;
  }
  double Date(const ObjectRef& list, const char* method, int32_t index) {
    return host_->callMethod<double>(list.get(), method, index);
  }
  std::string ItemPath(const ObjectRef& list, const char* method, int32_t index) {
    ObjectRef item = host_->callMethod<ObjectRef>(list.get(), method, index);
    return item ? host_->folderItemPath(item.get()) : std::string("(nil)");
  }

  testenv::Environment environment_;
  std::unique_ptr<Host> host_;
  std::vector<ObjectRef> lists_;
};

}  // namespace folderscope_test
