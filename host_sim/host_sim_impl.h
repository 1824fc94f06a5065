// host_sim's inner state, shared by its source files.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host_sim.h"

namespace hostsim {

// A reference someone holds, and where it was taken.
struct Holder {
  std::string where;
};

struct SimString {
  hostabi::StringRecord record;  // first, so REALstring points at it
  size_t capacity = 0;           // bytes of text the buffer can hold
  uint32_t encoding = 0;         // the text's; the record's third word holds another (SetEncoding)
  std::vector<Holder> holders;
};

// Every object block: this header, then instance data at the class's offset, then guard bytes.
struct ObjectHeader {
  uint32_t magic;
  int classIndex;  // into Impl::classes
};

inline constexpr uint32_t kObjectMagic = 0x4F424A31;
inline constexpr size_t kInstanceDataOffset = 32;
inline constexpr size_t kGuardBytes = 16;
inline constexpr unsigned char kGuardByte = 0xA5;

// A class the host knows: registered by a plug-in, or built in (FolderItem, ...).
struct SimClass {
  std::string name;
  int registryIndex = -1;  // into Registry::classes or ::controls; -1 for built-in classes
  bool isControl = false;
  size_t instanceSize = 0;
};

struct SimObject {
  unsigned char* block = nullptr;
  size_t blockSize = 0;
  int classIndex = -1;
  std::vector<Holder> holders;
  std::string what;
  std::string folderPath;  // FolderItem
  bool visible = true;     // controls
  bool tabPanelVisible = true;
  // Pictures, graphics and controls' windows (pixel_surfaces.h).
  std::shared_ptr<void> drawing;
};

struct LoadedModule {
  void* handle = nullptr;
  std::string path;      // what was loaded
  std::string copyPath;  // private copy to delete at the end, if any
};

// A program's implementation of one event of one control.
struct Host::EventSlot {
  REALobject control = nullptr;
  Word eventWord = 0;
  std::string event;
  HostFunction trampoline = nullptr;
  const void* signature = nullptr;
  std::shared_ptr<void> handler;
  int calls = 0;
};

struct Host::Impl {
  std::unordered_map<const void*, std::unique_ptr<SimString>> strings;
  std::unordered_map<const void*, std::unique_ptr<SimObject>> objects;
  std::vector<SimClass> classes;
  std::vector<LoadedModule> modules;
  std::map<std::string, int> serviceCalls;  // the host's own global methods
  std::vector<int> tableServiceCalls;       // the services, in the resolver's table order
  std::map<std::string, int> resolverAsks;
  std::vector<std::string> overReleases;
  std::vector<std::unique_ptr<Host::EventSlot>> events;
  // A planned failure of a service (or of one of the host's global methods): its calls from
  // `failFirst` (counted from 1 when planned) fail, `failCount` of them (negative: all).
  std::string failingService;
  int failingIndex = -1;  // in the resolver's table; -1 for a global method or none
  int failCalls = 0;
  int failFirst = 0;
  int failCount = 0;
  int serviceFailuresGiven = 0;
  unsigned long sequence = 0;
  const char* currentService = nullptr;
  const void* currentCaller = nullptr;

  int findClass(std::string_view name) const;
};

// Where a service call came from: "veilbox.so+0x1a2b via REALBuildString (#17)".
std::string DescribeCaller(Host::Impl& impl);
// Counts a call of the planned service; true when it is one planned to fail.
bool ServiceFails(Host::Impl& impl, std::string_view service);
// How often a plug-in called a service of the resolver's table on this host.
int TableServiceCalls(const Host::Impl& impl, std::string_view service);

// Platform pieces.
void* LoadModule(const std::string& path, std::string* error);
void* FindSymbol(void* module, const char* name);
void UnloadModule(void* module);
std::string DescribeAddress(const void* address);
std::string ExecutableDirectory();
bool CopyToTemporary(const std::string& from, std::string* to);
void RemoveFile(const std::string& path);

// Encodings (host_sim's own conversions).
bool DecodeText(const std::string& bytes, uint32_t encoding, std::u32string* out);
std::string EncodeText(const std::u32string& text, uint32_t encoding);

// Strings and objects made by the host for someone.
REALstring NewString(Host& host, const void* bytes, size_t count, uint32_t encoding,
                     std::string where);
REALobject NewObject(Host& host, int classIndex, std::string where);
REALobject NewFolderItem(Host& host, std::string path, std::string where);
void ReleaseString(Host& host, REALstring s, const char* service);
void ReleaseObject(Host& host, REALobject o, const char* service);
SimString* LiveString(Host& host, REALstring s);
void SetEncoding(SimString& s, uint32_t encoding);
SimObject* LiveObject(Host& host, REALobject o);
void DestroyEverything(Host& host);

// Event implementations installed by tests.
HostFunction FindEventTrampoline(Host& host, REALobject control, Word eventWord);
void ForgetEvents(Host& host, REALobject control);

// Reading definition records.
void RegisterClassRecord(Host& host, Registry& registry, Word* record);
void RegisterControlRecord(Host& host, Registry& registry, Word* record);
void RegisterModuleRecord(Host& host, Registry& registry, Word* record);
void RegisterMethodRecord(Host& host, Registry& registry, Word* record);

}  // namespace hostsim
