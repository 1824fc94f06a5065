// The host services, answered for the current host. The table that the resolver answers from and
// the per-service call counts are generated from the one service list.
#include <type_traits>

#include "host_sim_impl.h"
#include "pictures.h"

namespace hostsim {

// One service list is expanded several times here, into member declarations, indexes, counting
// thunks and a name table, so those four cannot drift apart. A plug-in asks Host::Resolve for a
// name and gets a thunk. The thunk records the call through Enter, then either gives the planned
// failure answer or runs the Services member of the same name. The members work on
// Host::Current(): they look handles up among the live strings or objects, note misuse with
// addProblem and leave much of the work to helpers. The folder item globals have no thunk, and so
// do their own counting and failure check.
struct Services {
#define HOSTSIM_DECLARE(result, name, params, args) static result name params;
  HOST_SERVICES(HOSTSIM_DECLARE)
#undef HOSTSIM_DECLARE
};

namespace {

// Each service's place in the table, so that a call counts itself without looking its name up.
enum ServiceIndex : int {
// Enumerators run from 0 in list order, and kServiceTable is expanded from the same list, so a
// service's index is also its row there. kServiceCount comes last and so equals the number of
// services.
#define HOSTSIM_INDEX(result, name, params, args) kServiceIndex_##name,
  HOST_SERVICES(HOSTSIM_INDEX)
#undef HOSTSIM_INDEX
      kServiceCount
};

// Counts the call; true when it is planned to fail.
bool Enter(int index, const char* service, const void* caller) {
  Host::Impl& impl = Host::Current().impl();
  // The counts get their size on the first call. Until then the vector is empty, which
  // TableServiceCalls reads as 0 calls.
  if (impl.tableServiceCalls.empty()) [[unlikely]]
    impl.tableServiceCalls.assign(kServiceCount, 0);
  ++impl.tableServiceCalls[static_cast<size_t>(index)];
  // These three fields are what DescribeCaller reports, so they must be set before the service
  // body runs and asks Where().
  ++impl.sequence;
  impl.currentService = service;
  impl.currentCaller = caller;
  // The index is compared first because ServiceFails also counts the call against the plan, and
  // because this spares other services a string comparison. A plan for a folder item global has
  // index -1, which matches no table service.
  return impl.failingIndex == index && ServiceFails(impl, service);
}

// A service planned to fail answers as a host that cannot serve the call: nil, 0 or 0.0. Only
// services that answer something can be planned to fail (Host::failService).
template <class R>
R FailedAnswer() {
  // For a void result the statement is discarded and the body is empty, which lets the thunk macro
  // use one form of return for every service.
  if constexpr (!std::is_void_v<R>) return R{};
}

// The return address is taken in the thunk because the plug-in calls the thunk directly; taken
// inside Enter it would point back into the thunk. The args part of a list entry is the
// parenthesised argument list, so it can follow the member's name as it stands.
#define HOSTSIM_THUNK(result, name, params, args)                                     \
  result Thunk_##name params {                                                        \
    if (Enter(kServiceIndex_##name, #name, __builtin_return_address(0))) [[unlikely]] \
      return FailedAnswer<result>();                                                  \
    return Services::name args;                                                       \
  }
HOST_SERVICES(HOSTSIM_THUNK)
#undef HOSTSIM_THUNK

struct ServiceEntry {
  const char* name;
  // The cast drops the real signature, so a caller must cast the pointer back to the service's own
  // type before calling it.
  HostFunction function;
  bool answers;  // has a result, so it can be made to fail
};

const ServiceEntry kServiceTable[] = {
#define HOSTSIM_ENTRY(result, name, params, args) \
  {#name, reinterpret_cast<HostFunction>(&Thunk_##name), !std::is_void_v<result>},
    HOST_SERVICES(HOSTSIM_ENTRY)
#undef HOSTSIM_ENTRY
};

Host& H() {
  return Host::Current();
}

}  // namespace

// Decides whether this call falls in the planned run of failures, and counts it. Calls are
// numbered from 1: with first 2 and count 3, call 1 succeeds, calls 2, 3 and 4 fail, and call 5
// succeeds because 5 >= 2 + 3. Each call must come here just once, or the numbering shifts.
bool ServiceFails(Host::Impl& impl, std::string_view service) {
  // A failFirst of 0 means that nothing is planned. Calls of other services return here before
  // failCalls is touched.
  if (impl.failFirst == 0 || service != impl.failingService) return false;
  ++impl.failCalls;
  if (impl.failCalls < impl.failFirst) return false;
  // A negative count never ends the run, so every call from failFirst on fails; a count of 0 fails
  // none.
  if (impl.failCount >= 0 && impl.failCalls >= impl.failFirst + impl.failCount) return false;
  ++impl.serviceFailuresGiven;
  return true;
}

// Replaces any earlier plan, since there is room for only one. Both checks throw before a field is
// written, so a refused request leaves the earlier plan as it was.
void Host::failService(std::string_view service, int first, int count) {
  int index = -1;
  for (size_t i = 0; i < std::size(kServiceTable); ++i) {
    if (service != kServiceTable[i].name) continue;
    if (!kServiceTable[i].answers)
      throw CallError(std::string(service) + " answers nothing, so it cannot fail");
    index = static_cast<int>(i);
  }
  // The two folder item methods are not found through the table, so they are accepted by name and
  // keep index -1; BuiltinFolderItem then asks ServiceFails itself.
  if (index < 0 && service != "GetFolderItem" && service != "GetTrueFolderItem")
    throw CallError("no host service " + std::string(service));
  impl_->failingService = std::string(service);
  impl_->failingIndex = index;
  // Restarting the count makes first relative to this request, not to the calls already made. The
  // total in serviceFailuresGiven is not reset.
  impl_->failCalls = 0;
  impl_->failFirst = first > 0 ? first : 0;
  impl_->failCount = count;
}

int Host::serviceFailuresGiven() const {
  return impl_->serviceFailuresGiven;
}

// Answers 0 both for a service not yet called and for a name not in the table. The folder item
// globals are counted by name in serviceCalls instead.
int TableServiceCalls(const Host::Impl& impl, std::string_view service) {
  for (size_t i = 0; i < std::size(kServiceTable); ++i)
    if (service == kServiceTable[i].name)
      return i < impl.tableServiceCalls.size() ? impl.tableServiceCalls[i] : 0;
  return 0;
}

namespace {

// A live string's text in another encoding; a string of no known encoding keeps its bytes.
std::string TextIn(REALstring string, const SimString* live, uint32_t encoding) {
  const std::string bytes = Host::Bytes(string);
  std::u32string text;
  // The text goes through UTF-32 on its way from one encoding to the other; if decoding fails, the
  // original bytes are returned unchanged.
  return DecodeText(bytes, live->encoding, &text) ? EncodeText(text, encoding) : bytes;
}

// Describes the call that Enter recorded last, so it is right only inside a service reached
// through its thunk.
std::string Where() {
  return DescribeCaller(H().impl());
}

bool Withheld(const char* name) {
  return H().settings().withheld.count(name) != 0;
}

// The host's own global methods.
REALobject BuiltinFolderItem(const char* name, REALstring path, int32_t pathMode,
                             const void* caller) {
  Host& host = H();
  ++host.impl().serviceCalls[name];
  // This comes before the path checks, so a call with a nil path still counts towards the planned
  // failure.
  if (ServiceFails(host.impl(), name)) return nullptr;
  // Only absolute paths (mode 0) are modelled; the plug-ins never ask for another.
  if (pathMode != 0)
    host.addProblem(std::string(name) + " with path mode " + std::to_string(pathMode));
  if (path == nullptr) return nullptr;
  SimString* live = LiveString(host, path);
  if (live == nullptr) {
    host.addProblem(std::string(name) + " with a string that is not alive");
    return nullptr;
  }
  // The label is built from the caller passed in, because this call did not go through Enter and
  // Where() would name an earlier service.
  return NewFolderItem(host, TextIn(path, live, hostabi::kEncodingUTF8),
                       std::string(name) + " (" + DescribeAddress(caller) + ")");
}
REALobject BuiltinGetFolderItem(REALstring path, int32_t mode) {
  return BuiltinFolderItem("GetFolderItem", path, mode, __builtin_return_address(0));
}
REALobject BuiltinGetTrueFolderItem(REALstring path, int32_t mode) {
  return BuiltinFolderItem("GetTrueFolderItem", path, mode, __builtin_return_address(0));
}

struct BuiltinGlobal {
  const char* declaration;
  HostFunction function;
};
// REALLoadGlobalMethod parses these declarations on each lookup and uses the result unchecked, so
// a new entry must be one that ParseDeclaration accepts.
const BuiltinGlobal kBuiltinGlobals[] = {
    {"GetFolderItem(path as string, pathMode as integer) as folderitem",
     reinterpret_cast<HostFunction>(&BuiltinGetFolderItem)},
    {"GetTrueFolderItem(path As String, pathMode As Integer) As FolderItem",
     reinterpret_cast<HostFunction>(&BuiltinGetTrueFolderItem)},
};

// Same name, same parameter kinds and byref-ness, same result kind.
bool SameSignature(const Declaration& a, const Declaration& b) {
  // Parameter names are ignored. The equal counts checked here also keep the loop below within b's
  // parameters.
  if (!SameName(a.name, b.name) || a.parameters.size() != b.parameters.size()) return false;
  if (!SameName(a.returnType, b.returnType)) return false;
  for (size_t i = 0; i < a.parameters.size(); ++i)
    if (!SameName(a.parameters[i].type, b.parameters[i].type) ||
        a.parameters[i].byref != b.parameters[i].byref)
      return false;
  return true;
}

HostFunction FindMethod(const std::vector<MethodInfo>& methods, const Declaration& wanted) {
  for (const MethodInfo& m : methods)
    if (SameSignature(m.declaration, wanted)) return reinterpret_cast<HostFunction>(m.function);
  return nullptr;
}

}  // namespace

std::string DescribeCaller(Host::Impl& impl) {
  std::string caller = impl.currentCaller ? DescribeAddress(impl.currentCaller) : "?";
  return caller + " via " + (impl.currentService ? impl.currentService : "?") + " (#" +
         std::to_string(impl.sequence) + ")";
}

// Counts the request before deciding, so withheld and unknown names are counted too. Names must
// match exactly, including case. Withholding acts only on the lookup: a thunk already handed out
// keeps working.
HostFunction Host::Resolve(const char* serviceName) {
  if (!HasCurrent() || serviceName == nullptr) return nullptr;
  Host& host = Current();
  ++host.impl_->resolverAsks[serviceName];
  if (host.settings_.withheld.count(serviceName)) return nullptr;
  for (const ServiceEntry& e : kServiceTable)
    if (std::strcmp(e.name, serviceName) == 0) return e.function;
  return nullptr;
}

// --- Registration ---------------------------------------------------------------------------

void Services::RegisterPluginVersion(int32_t version) {
  H().registry_.pluginVersion = version;
}
void Services::PluginRegisterClass(Word* record) {
  RegisterClassRecord(H(), H().registry_, record);
}
void Services::PluginRegisterControl(Word* record) {
  RegisterControlRecord(H(), H().registry_, record);
}
void Services::PluginRegisterModule(Word* record) {
  RegisterModuleRecord(H(), H().registry_, record);
}
void Services::PluginRegisterMethod(Word* record) {
  RegisterMethodRecord(H(), H().registry_, record);
}
double Services::REALGetRBVersion() {
  return H().settings().version;
}
int32_t Services::REALinRuntime() {
  return H().settings().compiledApplication ? 1 : 0;
}

// --- Objects --------------------------------------------------------------------------------

void Services::REALLockObject(REALobject object) {
  if (object == nullptr) return;
  SimObject* live = LiveObject(H(), object);
  if (live == nullptr)
    return H().addProblem("REALLockObject of an object that is not alive (" + Where() + ")");
  // Each lock adds one holder that says who took it.
  live->holders.push_back({Where()});
}

void Services::REALUnlockObject(REALobject object) {
  ReleaseObject(H(), object, "REALUnlockObject");
}

REALobject Services::PluginNewInstance(const char* className) {
  int index = className ? H().impl().findClass(className) : -1;
  if (index < 0) {
    H().addProblem(std::string("PluginNewInstance of unknown class ") +
                   (className ? className : "(null)"));
    return nullptr;
  }
  return NewObject(H(), index, Where());
}

HostFunction Services::REALLoadObjectMethod(REALobject object, const char* declaration) {
  SimObject* live = LiveObject(H(), object);
  if (live == nullptr || declaration == nullptr) return nullptr;
  auto wanted = ParseDeclaration(declaration);
  if (!wanted) {
    H().addProblem(std::string("REALLoadObjectMethod cannot parse \"") + declaration + "\"");
    return nullptr;
  }
  // Graphics methods are tried first, so they win over a registered method with the same
  // signature.
  if (HostFunction builtin = GraphicsMethod(H(), object, *wanted)) return builtin;
  const ClassInfo* info = H().registry().findClass(H().impl().classes[live->classIndex].name);
  return info ? FindMethod(info->methods, *wanted) : nullptr;
}

HostFunction Services::REALLoadGlobalMethod(const char* moduleName, const char* declaration) {
  if (declaration == nullptr) return nullptr;
  auto wanted = ParseDeclaration(declaration);
  if (!wanted) {
    H().addProblem(std::string("REALLoadGlobalMethod cannot parse \"") + declaration + "\"");
    return nullptr;
  }
  // A null or empty module name means the global scope: the host's own methods first, then those
  // that plug-ins registered.
  if (moduleName == nullptr || *moduleName == 0) {
    for (const BuiltinGlobal& g : kBuiltinGlobals) {
      auto have = ParseDeclaration(g.declaration);
      // A withheld built-in answers nil at once, without falling through to a registered method of
      // the same signature.
      if (SameSignature(*have, *wanted)) return Withheld(have->name.c_str()) ? nullptr : g.function;
    }
    return FindMethod(H().registry().globalMethods, *wanted);
  }
  const ModuleInfo* m = H().registry().findModule(moduleName);
  return m ? FindMethod(m->methods, *wanted) : nullptr;
}

int32_t Services::REALSetPropValueInt(REALobject object, const char* name, int32_t value) {
  if (LiveObject(H(), object) == nullptr)
    H().addProblem(std::string("REALSetPropValueInt on an object that is not alive: ") +
                   (name ? name : ""));
  SetGraphicsProperty(H(), object, name, value);
  return 0;
}

HostFunction Services::GetEventInstance(REALobject object, Word eventWord) {
  if (LiveObject(H(), object) == nullptr) {
    H().addProblem("GetEventInstance on an object that is not alive (" + Where() + ")");
    return nullptr;
  }
  return FindEventTrampoline(H(), object, eventWord);
}

// --- Strings --------------------------------------------------------------------------------

REALstring Services::REALBuildString(const void* bytes, int32_t byteCount) {
  Host& host = H();
  // The count is logged before any check, so negative requests and builds made to fail are
  // recorded as well.
  host.buildStringCounts_.push_back(byteCount);
  // This must come before the cast to size_t, which would turn -1 into an enormous size.
  if (byteCount < 0) {
    host.addProblem("REALBuildString with a negative count " + std::to_string(byteCount) + " (" +
                    Where() + ")");
    return nullptr;
  }
  if (host.settings().failStringBuilds) return nullptr;
  // With null bytes, NewString leaves the text for the caller to fill. The new string starts with
  // one holder, so one unlock frees it.
  return NewString(host, bytes, static_cast<size_t>(byteCount), 0, Where());
}

void Services::REALLockString(REALstring string) {
  if (string == nullptr) return;
  SimString* live = LiveString(H(), string);
  if (live == nullptr)
    return H().addProblem("REALLockString of a string that is not alive (" + Where() + ")");
  live->holders.push_back({Where()});
  // The holder list is the true count; the record's refCount is a copy that must be updated with
  // it, as ReleaseString does when it removes a holder.
  live->record.refCount = live->holders.size();
}

void Services::REALUnlockString(REALstring string) {
  ReleaseString(H(), string, "REALUnlockString");
}

void Services::REALSetStringEncoding(REALstring string, uint32_t encoding) {
  if (string == nullptr) return;
  SimString* live = LiveString(H(), string);
  if (live == nullptr) return H().addProblem("REALSetStringEncoding of a string that is not alive");
  // Only the label changes and the bytes stay as they are; REALConvertString is the one that
  // re-encodes.
  SetEncoding(*live, encoding);
}

REALstring Services::REALConvertString(REALstring string, uint32_t encoding) {
  if (string == nullptr) return nullptr;
  SimString* live = LiveString(H(), string);
  if (live == nullptr) {
    H().addProblem("REALConvertString of a string that is not alive (" + Where() + ")");
    return nullptr;
  }
  const std::string converted = TextIn(string, live, encoding);
  // The result is a separate string with its own holder, and the source keeps its holders, so the
  // caller has both to release.
  return NewString(H(), converted.data(), converted.size(), encoding, Where());
}

uint32_t Services::REALGetFontEncoding(const char*) {
  return hostabi::kEncodingWindowsLatin1;
}

// --- Folder items ---------------------------------------------------------------------------

REALobject Services::FolderItemFromPath(REALstring path) {
  if (path == nullptr) return nullptr;
  SimString* live = LiveString(H(), path);
  if (live == nullptr) {
    H().addProblem("FolderItemFromPath with a string that is not alive");
    return nullptr;
  }
  return NewFolderItem(H(), TextIn(path, live, hostabi::kEncodingUTF8), Where());
}

REALstring Services::REALpathFromFolderItem(REALobject folderItem) {
  SimObject* live = LiveObject(H(), folderItem);
  // The liveness test must come first, since classIndex is read through live.
  if (live == nullptr || H().impl().classes[live->classIndex].name != "FolderItem") {
    if (folderItem != nullptr)
      H().addProblem("REALpathFromFolderItem of something that is not a folder item");
    return nullptr;
  }
  return NewString(H(), live->folderPath.data(), live->folderPath.size(), hostabi::kEncodingUTF8,
                   Where());
}

// --- Controls -------------------------------------------------------------------------------

void Services::GetControlBounds(REALobject control, hostabi::HostRect* bounds) {
  ControlBounds(H(), control, bounds);
}
int32_t Services::GetControlVisible(REALobject control) {
  SimObject* live = LiveObject(H(), control);
  // A control that is not alive answers 0, the same as a hidden one, and no problem is noted here.
  return live != nullptr && live->visible ? 1 : 0;
}
int32_t Services::GetTabPanelVisible(REALobject control) {
  SimObject* live = LiveObject(H(), control);
  return live != nullptr && live->tabPanelVisible ? 1 : 0;
}
void Services::ctlPosSetter(REALobject control, int32_t which, int32_t value) {
  SetControlPosition(H(), control, which, value);
}

// --- Pictures and graphics (pictures.cpp) ------------------------------------------------------

REALobject Services::newPicture(int32_t width, int32_t height, int32_t depth) {
  // Where() is evaluated here, while the call that Enter has just recorded is still the latest, so
  // the label names this request.
  return NewPicture(H(), width, height, depth, Where());
}
void Services::lockPictureDescription(REALobject picture,
                                      hostabi::PictureDescription* description) {
  LockPictureDescription(H(), picture, description);
}
void Services::unlockPictureDescription(REALobject picture) {
  UnlockPictureDescription(H(), picture);
}
void Services::drawPicturePrimitive(hostabi::HostContext context, REALobject picture,
                                    const hostabi::HostRect* rect, int32_t flags) {
  DrawPicturePrimitive(H(), context, picture, rect, flags);
}
REALobject Services::pluginPictureGraphicsGetter(REALobject picture) {
  return PictureGraphics(H(), picture, Where());
}
hostabi::HostContext Services::REALGraphicsDC(REALobject graphics) {
  return GraphicsDC(H(), graphics);
}
REALobject Services::REALGetControlGraphics(REALobject control) {
  return ControlGraphics(H(), control, Where());
}

}  // namespace hostsim
