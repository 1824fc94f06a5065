// Host objects: instances of registered and built-in classes, with guarded instance data.
#include <new>

#include "host_sim_impl.h"

namespace hostsim {
namespace {

// Null for built-in classes, which have no registration. For the others isControl decides which
// registry list registryIndex counts in, so the two fields must be set together.
const ClassInfo* InfoOf(Host& host, const SimClass& c) {
  if (c.registryIndex < 0) return nullptr;
  const Registry& r = host.registry();
  return c.isControl ? &r.controls[c.registryIndex] : &r.classes[c.registryIndex];
}

// The guard starts right after the instance data: with 20 bytes of data it covers bytes 52 to 67
// of the block. One changed byte is enough to fail.
bool GuardIntact(const SimObject& o, size_t instanceSize) {
  const unsigned char* guard = o.block + kInstanceDataOffset + instanceSize;
  for (size_t i = 0; i < kGuardBytes; ++i)
    if (guard[i] != kGuardByte) return false;
  return true;
}

// The destructor runs while the handle is still in the objects map, so services it calls can find
// the object. The guard is checked afterwards to catch the destructor's own writes too. Erasing
// the entry frees o, so nothing may use it after that.
void Destroy(Host& host, REALobject handle, SimObject* o) {
  const SimClass& c = host.impl().classes[o->classIndex];
  if (const ClassInfo* info = InfoOf(host, c)) {
    Word destructor = info->isControl ? 0 : info->destructor;
    if (destructor != 0) reinterpret_cast<void (*)(REALobject)>(destructor)(handle);
  }
  if (!GuardIntact(*o, c.instanceSize))
    host.addProblem("the instance data of a " + c.name + " was written past its end");
  ForgetEvents(host, handle);
  delete[] o->block;
  host.impl().objects.erase(handle);
}

}  // namespace

int Host::Impl::findClass(std::string_view name) const {
  for (size_t i = 0; i < classes.size(); ++i)
    if (SameName(classes[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The handle is the address of the block, where the header lies. classIndex is used unchecked and
// must be valid. The caller receives the single first reference, or null when memory runs out.
REALobject NewObject(Host& host, int classIndex, std::string where) {
  const SimClass& c = host.impl().classes[classIndex];
  auto o = std::make_unique<SimObject>();
  o->blockSize = kInstanceDataOffset + c.instanceSize + kGuardBytes;
  // The trailing parentheses zero the block, so instance data starts as zeros before the
  // constructor runs. With 20 bytes of data the block has 32 + 20 + 16 = 68 bytes.
  o->block = new (std::nothrow) unsigned char[o->blockSize]();
  if (o->block == nullptr) return nullptr;
  std::memset(o->block + kInstanceDataOffset + c.instanceSize, kGuardByte, kGuardBytes);
  auto* header = reinterpret_cast<ObjectHeader*>(o->block);
  header->magic = kObjectMagic;
  header->classIndex = classIndex;
  o->classIndex = classIndex;
  o->what = c.name;
  o->holders.push_back({std::move(where)});
  auto handle = reinterpret_cast<REALobject>(o->block);
  // Entered before the constructor is called, so that the constructor can already pass its own
  // handle to services.
  host.impl().objects.emplace(handle, std::move(o));
  if (const ClassInfo* info = InfoOf(host, c)) {
    // A control's constructor is the first entry of its behaviour table; an empty table or a zero
    // entry means none is called.
    Word constructor =
        info->isControl ? (info->behaviour.empty() ? 0 : info->behaviour[0]) : info->constructor;
    if (constructor != 0) reinterpret_cast<void (*)(REALobject)>(constructor)(handle);
  }
  return handle;
}

REALobject NewFolderItem(Host& host, std::string path, std::string where) {
  int index = host.impl().findClass("FolderItem");
  REALobject o = NewObject(host, index, std::move(where));
  if (o != nullptr) {
    SimObject* live = LiveObject(host, o);
    live->folderPath = std::move(path);
    live->what = "FolderItem \"" + live->folderPath + "\"";
  }
  return o;
}

// Looks the address up without reading through it, so a stale handle gives null rather than a bad
// access.
SimObject* LiveObject(Host& host, REALobject o) {
  auto it = host.impl().objects.find(o);
  return it == host.impl().objects.end() ? nullptr : it->second.get();
}

void ReleaseObject(Host& host, REALobject o, const char* service) {
  if (o == nullptr) return;
  SimObject* live = LiveObject(host, o);
  if (live == nullptr) {
    host.impl().overReleases.push_back(std::string(service) + " of an object that is not alive (" +
                                       DescribeCaller(host.impl()) + ")");
    host.addProblem(host.impl().overReleases.back());
    return;
  }
  // Drops the newest holder, whoever is releasing. The number of holders is the reference count;
  // the remaining places need not be those that still hold the object.
  live->holders.pop_back();
  if (live->holders.empty()) Destroy(host, o, live);
}

void DestroyEverything(Host& host) {
  // Objects first: their destructors may give back strings and other objects.
  while (!host.impl().objects.empty()) {
    // Fetched anew each round, because a destructor may have removed other objects from the map.
    auto it = host.impl().objects.begin();
    // One holder is left whatever the count was, so the single release below destroys the object.
    it->second->holders.assign(1, {"teardown"});
    ReleaseObject(host, reinterpret_cast<REALobject>(const_cast<void*>(it->first)), "teardown");
  }
  for (auto& [handle, s] : host.impl().strings)
    delete[] reinterpret_cast<unsigned char*>(s->record.buffer);
  host.impl().strings.clear();
}

ObjectRef Host::newInstance(std::string_view className) {
  int index = impl_->findClass(className);
  if (index < 0) throw CallError("no class named " + std::string(className));
  return ObjectRef::Adopt(NewObject(*this, index, "test"));
}

ObjectRef Host::makeFolderItem(std::string_view path) {
  return ObjectRef::Adopt(NewFolderItem(*this, std::string(path), "test"));
}

std::string Host::folderItemPath(REALobject item) const {
  auto it = impl_->objects.find(item);
  return it == impl_->objects.end() ? std::string() : it->second->folderPath;
}

bool Host::isLiveObject(REALobject o) const {
  return impl_->objects.count(o) != 0;
}

int Host::refCount(REALobject o) const {
  auto it = impl_->objects.find(o);
  return it == impl_->objects.end() ? 0 : static_cast<int>(it->second->holders.size());
}

std::string Host::className(REALobject o) const {
  auto it = impl_->objects.find(o);
  return it == impl_->objects.end() ? std::string() : impl_->classes[it->second->classIndex].name;
}

unsigned char* Host::instanceData(REALobject o) const {
  auto it = impl_->objects.find(o);
  return it == impl_->objects.end() ? nullptr : it->second->block + kInstanceDataOffset;
}

// A copy counts as a further holder only while the object is alive; copying a dead handle keeps
// the address and counts nothing.
ObjectRef::ObjectRef(const ObjectRef& other) : o_(other.o_) {
  if (o_ == nullptr) return;
  if (SimObject* live = LiveObject(Host::Current(), o_)) live->holders.push_back({"test"});
}

ObjectRef::~ObjectRef() {
  // A reference may outlive the host, in which case there is nothing left to release it to.
  if (o_ != nullptr && Host::HasCurrent())
    ReleaseObject(Host::Current(), o_, "release by the test");
}

}  // namespace hostsim
