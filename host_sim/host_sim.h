// The simulated host: loads a plug-in as the host does, answers every host service, owns the
// object model and keeps a ledger of every reference. Strict on purpose: what a real host could
// not take is recorded as a problem, and a call that does not fit its declaration throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "declarations.h"
#include "host_abi.h"

namespace hostsim {

using hostabi::Word;

class Host;

// Thrown when a test or tool calls something in a way its declaration does not allow.
struct CallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An owned reference to a host string; releases it (through the host) when it goes.
class StringRef {
 public:
  StringRef() = default;
  StringRef(std::nullptr_t) {}
  // Takes over one reference that the holder already owns.
  static StringRef Adopt(REALstring s) {
    StringRef r;
    r.s_ = s;
    return r;
  }
  StringRef(const StringRef& other);
  StringRef(StringRef&& other) noexcept : s_(other.s_) { other.s_ = nullptr; }
  StringRef& operator=(StringRef other) noexcept {
    std::swap(s_, other.s_);
    return *this;
  }
  ~StringRef();

  REALstring get() const { return s_; }
  // Gives up the reference without releasing it.
  REALstring release() {
    REALstring s = s_;
    s_ = nullptr;
    return s;
  }
  explicit operator bool() const { return s_ != nullptr; }
  bool isNil() const { return s_ == nullptr; }
  // The string's bytes (by its byte count); empty for nil.
  std::string bytes() const;
  uint32_t encoding() const;
  int32_t byteCount() const;

 private:
  REALstring s_ = nullptr;
};

// An owned reference to a host object.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  static ObjectRef Adopt(REALobject o) {
    ObjectRef r;
    r.o_ = o;
    return r;
  }
  ObjectRef(const ObjectRef& other);
  ObjectRef(ObjectRef&& other) noexcept : o_(other.o_) { other.o_ = nullptr; }
  ObjectRef& operator=(ObjectRef other) noexcept {
    std::swap(o_, other.o_);
    return *this;
  }
  ~ObjectRef();

  REALobject get() const { return o_; }
  REALobject release() {
    REALobject o = o_;
    o_ = nullptr;
    return o;
  }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  REALobject o_ = nullptr;
};

// What the host was told by a plug-in, read from its records by word index.
struct PropertyInfo {
  std::string group;  // empty: none
  std::string name;
  std::string type;
  Word flags = 0;
  bool standardGetter = false;
  bool standardSetter = false;
  Word getter = 0;  // function address when not standard
  Word setter = 0;
  Word parameter = 0;
  std::string editor;
  std::vector<std::string> enumeration;
};

struct MethodInfo {
  std::string declarationText;  // exactly as registered
  Declaration declaration;
  Word function = 0;
  Word setter = 0;
  Word flags = 0;
  bool hasFlagsWord = true;  // false for the 3-word records of old hosts
};

struct EventInfo {
  std::string declarationText;
  Declaration declaration;
  Word hostWord = 0;
};

struct ClassInfo {
  std::string name;
  std::string superclass;
  Word instanceSize = 0;
  Word instanceDataOffset = 0;
  Word constructor = 0;
  Word destructor = 0;
  Word flags = 0;
  std::vector<PropertyInfo> properties;
  std::vector<MethodInfo> methods;
  std::vector<MethodInfo> classMethods;
  // Controls only.
  bool isControl = false;
  Word controlFlags = 0;
  Word toolbarPicture = 0, toolbarPictureDown = 0;
  Word defaultWidth = 0, defaultHeight = 0;
  std::vector<EventInfo> events;
  std::vector<Word> behaviour;  // entry k at index k - 1
  const Word* record = nullptr;
};

struct ModuleInfo {
  std::string name;
  std::vector<MethodInfo> methods;
};

struct Registry {
  std::vector<ClassInfo> classes;
  std::vector<ClassInfo> controls;
  std::vector<ModuleInfo> modules;
  std::vector<MethodInfo> globalMethods;
  int32_t pluginVersion = 0;  // from RegisterPluginVersion

  const ClassInfo* findClass(std::string_view name) const;  // classes, then controls
  const ModuleInfo* findModule(std::string_view name) const;
};

// One outstanding reference the ledger still counts.
struct LedgerEntry {
  const void* handle;
  std::string what;   // "string \"abc\"", "Picture 64x64", ...
  std::string where;  // service and caller that took it
};

// A value for dynamic calls (plughost): one of the host language's types.
struct Value {
  enum class Kind { Nothing, Integer, Double, Boolean, String, Object } kind = Kind::Nothing;
  int32_t integer = 0;
  double real = 0.0;
  bool boolean = false;
  StringRef string;
  ObjectRef object;
};

// A BitBlt that reached a control's window surface: the rectangle as the plug-in asked for it.
struct WindowCopy {
  int32_t x, y, width, height;
  bool operator==(const WindowCopy&) const = default;
};

// What picturePixel and windowPixel read outside the pixels.
inline constexpr uint32_t kNoPixel = 0xFFFFFFFF;

// A window's pixels read in one piece: 0xRRGGBB, row by row from the top.
struct WindowImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Settings {
  double version = 2010.0;          // REALGetRBVersion
  bool compiledApplication = true;  // REALinRuntime
  std::set<std::string> withheld;   // services the host lacks
  bool failStringBuilds = false;    // REALBuildString answers nil
  bool freshCopy = true;            // load a private copy so each host gets fresh statics
};

class Host {
 public:
  explicit Host(Settings settings = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host that services are answered for (the most recently made, still alive).
  static Host& Current();
  static bool HasCurrent();
  // Services are answered for this host from now on, for a program that keeps several alive
  // and calls into each in turn; a host that ends hands over to the one current when it was
  // made, as before.
  void makeCurrent();

  Settings& settings() { return settings_; }
  // The version the host lives by: 0.0 when it lacks REALGetRBVersion, as plug-ins then see it.
  double effectiveVersion() const;

  // Loads a plug-in library and calls its REALPluginMain. False (with a problem) on failure.
  bool load(const std::string& path);
  // A plug-in's file beside the running executable: "veilbox" -> libveilbox.so / veilbox.dll.
  static std::string PluginPath(std::string_view shortName);
  // Calls an entry point linked into the test itself.
  void attach(void (*pluginMain)(HostResolver));
  // The resolver handed to plug-ins.
  static HostFunction Resolve(const char* serviceName);

  const Registry& registry() const { return registry_; }

  // Everything the host could not take or a plug-in did wrong, in order.
  const std::vector<std::string>& problems() const { return problems_; }
  void addProblem(std::string text);
  std::string problemReport() const;  // one problem a line; empty when none

  // How many times each service was called by plug-ins, and how often plug-ins asked for it.
  int serviceCalls(std::string_view service) const;
  int resolverAsks(std::string_view service) const;
  // Planned failures of the host's own services, for the plug-ins' failure paths: calls
  // `first` .. `first + count - 1` of the service (counted from 1 from now; a negative count:
  // every call from `first` on) answer as a host that cannot serve them does, with nil, 0 or
  // 0.0. Services that answer nothing cannot fail; the host's global methods GetFolderItem and
  // GetTrueFolderItem can. A new plan replaces the old one.
  void failService(std::string_view service, int first, int count = 1);
  // Service calls that failed as planned, on this host.
  int serviceFailuresGiven() const;
  // Module handles of the plug-ins loaded (HMODULE on Windows, dlopen handles elsewhere).
  std::vector<void*> loadedModules() const;
  // The byte counts passed to REALBuildString, in order.
  const std::vector<int32_t>& buildStringCounts() const { return buildStringCounts_; }

  // Strings.
  StringRef makeString(std::string_view bytes, uint32_t encoding = hostabi::kEncodingUTF8);
  static std::string Bytes(REALstring s);
  bool isLiveString(REALstring s) const;
  int refCount(REALstring s) const;

  // Objects.
  ObjectRef newInstance(std::string_view className);
  ObjectRef makeFolderItem(std::string_view path);
  std::string folderItemPath(REALobject item) const;  // empty if not a folder item
  bool isLiveObject(REALobject o) const;
  int refCount(REALobject o) const;
  std::string className(REALobject o) const;
  unsigned char* instanceData(REALobject o) const;

  // Pictures, graphics and window surfaces (pictures.cpp). Colours are 0xRRGGBB.
  // A picture of 1, 8 (the 6 x 6 x 6 colour cube), 16 (5-5-5), 24 or 32 bits; nil otherwise.
  ObjectRef newPicture(int32_t width, int32_t height, int32_t depth);
  // Fills a rectangle as the picture's depth stores the colour (clipped to the picture).
  void fillPicture(REALobject picture, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t rgb);
  uint32_t picturePixel(REALobject picture, int32_t x, int32_t y) const;  // kNoPixel outside
  // What a program's event draws through a graphics object (ForeColor, then FillRect).
  void fillGraphics(REALobject graphics, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint32_t rgb);
  uint32_t graphicsPixel(REALobject graphics, int32_t x, int32_t y) const;
  // A control's place in its window, as GetControlBounds reports it; until set, (0, 0) and the
  // control's default size.
  void setControlBounds(REALobject control, int16_t left, int16_t top, int16_t width,
                        int16_t height);
  hostabi::HostRect controlBounds(REALobject control) const;
  // The window a control sits in: 32 bits, at least 640 x 480 and large enough for the
  // control's bounds when first used, filled with kWindowBackground.
  static constexpr uint32_t kWindowBackground = 0xF0F0F0;
  uint32_t windowPixel(REALobject control, int32_t x, int32_t y) const;
  // Every BitBlt into the control's window since it was made or last cleared, oldest first.
  std::vector<WindowCopy> windowCopies(REALobject control) const;
  void clearWindowCopies(REALobject control);
  // The whole window as it shows now, read back from it.
  WindowImage windowImage(REALobject control) const;
  // What the plug-ins copied into the window, as they sent it; for a window surface, the same
  // as windowImage.
  WindowImage windowImageSent(REALobject control) const;

  // Real windows (real_window.cpp; the Windows build only, and only when asked for). The control
  // gets a top-level window of its own, its client area as large as the control's bounds reach,
  // titled `title` (UTF-8): the control's graphics hand out that window's device context, and
  // WM_PAINT runs the control's redraw entry until the control is closed. Closing the window
  // closes the control. False where no window can be made (natively, or Wine without a display).
  // Made before the control's window is first used, and not again.
  bool showInRealWindow(REALobject control, const std::string& title);
  // The control's real window (an HWND), or null.
  void* realWindow(REALobject control) const;
  // Dispatches the thread's messages until `done` answers true or the time has passed (waiting
  // for messages in between); whether `done` answered true.
  bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds);

  // A control's own visibility and its tab panel's, as GetControlVisible and
  // GetTabPanelVisible report them; both true until set.
  void setControlVisible(REALobject control, bool visible);
  void setTabPanelVisible(REALobject control, bool visible);
  // The control's behaviour entries as the host runs them. Redraw draws on `graphics`, or on the
  // control's own graphics when that is nil. An entry the control left empty is not run.
  void openControl(REALobject control);
  void closeControl(REALobject control);
  void redrawControl(REALobject control, REALobject graphics = nullptr);

  // The ledger: references still outstanding, apart from what `kept` names.
  std::vector<LedgerEntry> outstanding() const;
  // Empty when balanced; otherwise one line per outstanding reference or over-release.
  std::string ledgerReport(const std::vector<const void*>& kept = {}) const;

  // Typed calls, checked against the registered declarations (overloads by count and types).
  // Argument types: int32_t (Integer), double (Double), bool (Boolean), REALstring/StringRef/
  // nullptr (String), REALobject/ObjectRef (objects), int32_t* (byref Integer or Boolean).
  // Result types: void, int32_t, double, bool, StringRef, ObjectRef.
  template <class R, class... A>
  R callGlobal(std::string_view name, A&&... args);
  template <class R, class... A>
  R callModule(std::string_view module, std::string_view name, A&&... args);
  template <class R, class... A>
  R callMethod(REALobject self, std::string_view name, A&&... args);

  // Properties, as the host's own code reads and writes them: standard accessors on the field
  // at the registered offset (object and string fields hold a reference, taken and given back
  // by the host), custom accessors called with (instance, parameter[, value]). Types as for
  // calls; a getter of a String or object gives a new reference.
  template <class T>
  T getProperty(REALobject self, std::string_view name);
  template <class T>
  void setProperty(REALobject self, std::string_view name, const T& value);

  // Installs a program's implementation of an event of one control instance, which the plug-in
  // then finds through GetEventInstance. The handler receives the control first, then the
  // event's arguments as they cross (int32_t Integer and Boolean, double, REALstring,
  // REALobject); the types are checked against the registered declaration.
  template <class... A>
  void setEventHandler(REALobject control, std::string_view event,
                       std::type_identity_t<std::function<void(REALobject, A...)>> handler);
  void clearEventHandler(REALobject control, std::string_view event);
  // How many times the plug-in raised that event of that control.
  int eventCalls(REALobject control, std::string_view event) const;

  // Dynamic call for tools: the method chosen by the caller, arguments matched to its parameters.
  Value callDynamic(const MethodInfo& method, REALobject self, std::vector<Value>& args,
                    std::vector<int32_t>& byrefSlots);

  // Implementation details shared with the service functions.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class StringRef;
  friend class ObjectRef;
  const MethodInfo& pick(const std::vector<MethodInfo>& candidates, std::string_view what,
                         const std::vector<ArgKind>& kinds, bool hasSelf) const;
  const std::vector<MethodInfo>& globalCandidates(std::string_view name,
                                                  std::vector<MethodInfo>& scratch) const;
  const std::vector<MethodInfo>& moduleCandidates(std::string_view module, std::string_view name,
                                                  std::vector<MethodInfo>& scratch) const;
  const std::vector<MethodInfo>& methodCandidates(REALobject self, std::string_view name,
                                                  std::vector<MethodInfo>& scratch) const;
  const PropertyInfo& property(REALobject self, std::string_view name, ArgKind kind) const;
  unsigned char* fieldOf(REALobject self, const PropertyInfo& p);
  void storeReference(REALobject self, const PropertyInfo& p, const void* value, bool isString);
  struct EventSlot;
  void installEvent(REALobject control, std::string_view event, const std::vector<ArgKind>& kinds,
                    HostFunction trampoline, const void* signature, std::shared_ptr<void> handler);
  static const std::shared_ptr<void>* FindEventHandler(REALobject control, const void* signature);
  template <class... A>
  static void EventTrampoline(REALobject control, A... args);
  void checkResult(const MethodInfo& m, ArgKind result) const;
  void acceptResultString(REALstring s);
  void acceptResultObject(REALobject o);
  void checkBooleanResult(const MethodInfo& m, int32_t raw);

  Settings settings_;
  Registry registry_;
  std::vector<std::string> problems_;
  std::vector<int32_t> buildStringCounts_;
  std::unique_ptr<Impl> impl_;
  Host* previous_ = nullptr;

  friend struct Services;
};

}  // namespace hostsim

#include "host_sim_calls.h"
