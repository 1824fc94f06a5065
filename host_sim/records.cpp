// Reading definition records by word index, and rejecting what a real host could not take.
#include "host_sim_impl.h"

namespace hostsim {
namespace {

// Word indices, as the host reads them.
namespace method {
// The flags word exists only in 4-word records; see MethodStride.
constexpr int kFunction = 0, kSetter = 1, kDeclaration = 2, kFlags = 3;
}
namespace property {
// kWords is the distance from one property record to the next in a table.
constexpr int kGroup = 0, kName = 1, kType = 2, kFlags = 3, kGetter = 4, kSetter = 5,
              kParameter = 6, kEditor = 7, kEnumCount = 8, kEnumTable = 9, kWords = 10;
}
namespace event {
constexpr int kDeclaration = 0, kHostWord = 1, kWords = 2;
}
namespace klass {
// Words 11 to 19, 21 and 22 have no name here, and RegisterClassRecord insists that they are zero.
constexpr int kVersion = 0, kName = 1, kSuperclass = 2, kInstanceSize = 3, kDataOffset = 4,
              kConstructor = 5, kDestructor = 6, kProperties = 7, kPropertyCount = 8, kMethods = 9,
              kMethodCount = 10, kFlags = 20, kClassMethods = 23, kClassMethodCount = 24;
}
namespace control {
constexpr int kVersion = 0, kName = 1, kInstanceSize = 2, kFlags = 3, kToolbar = 4,
              kToolbarDown = 5, kWidth = 6, kHeight = 7, kProperties = 8, kPropertyCount = 9,
              kMethods = 10, kMethodCount = 11, kEvents = 12, kEventCount = 13, kBehaviour = 14,
              kDataOffset = 15;
}
namespace module {
constexpr int kVersion = 0, kName = 1, kMethods = 2, kMethodCount = 3;
}
// Words copied from a behaviour table. The control record carries no count for it, so a table must
// be at least this long.
constexpr int kBehaviourEntries = 11;
// Limits that stop a misread record before its counts and sizes are used: 4096 entries pass, 4097
// do not, and an instance may take up to 1048576 bytes.
constexpr Word kLargestCount = 4096;
constexpr Word kLargestInstance = 1 << 20;

const char* TextAt(Word w) {
  return reinterpret_cast<const char*>(w);
}
// A zero word means that the text was left out, which is different from a pointer to an empty
// string but reads the same with the default fallback.
std::string TextOr(Word w, const char* fallback = "") {
  return w ? std::string(TextAt(w)) : fallback;
}

// Collects the problems of one record, each prefixed with what is being read.
struct Reader {
  // A problem clears `ok` but does not stop the reading, so one pass can report several problems
  // of a record. Whoever made the Reader must look at `ok` before keeping the result.
  Host& host;
  std::string where;
  bool ok = true;
  void problem(const std::string& text) {
    host.addProblem(where + ": " + text);
    ok = false;
  }
};

// Bytes that a value takes in the instance data. Types outside the three plain kinds count as one
// pointer-sized word.
size_t FieldSize(std::string_view type) {
  switch (KindOfType(type)) {
    case ArgKind::Integer:
      return 4;
    case ArgKind::Boolean:
      return 1;
    case ArgKind::Double:
      return 8;
    default:
      return sizeof(Word);
  }
}

// An empty type passes, which covers a declaration that returns nothing. `self` lets a class
// mention its own name while it is still being read; any other class must have been registered
// earlier.
bool KnownType(Host& host, const Registry& registry, std::string_view type, std::string_view self) {
  if (type.empty() || IsBuiltinType(type) || SameName(type, self)) return true;
  (void)host;
  return registry.findClass(type) != nullptr;
}

// `out` is filled only on success, but the declaration's text is stored before parsing, so it
// remains set when the parse or a type check fails.
bool ReadDeclaration(Reader& r, const Registry& registry, Word text, std::string_view self,
                     std::string* declarationText, Declaration* out) {
  if (text == 0) {
    r.problem("no declaration");
    return false;
  }
  *declarationText = TextAt(text);
  std::string why;
  auto d = ParseDeclaration(*declarationText, &why);
  if (!d) {
    r.problem("cannot parse \"" + *declarationText + "\": " + why);
    return false;
  }
  for (const Parameter& p : d->parameters)
    if (!KnownType(r.host, registry, p.type, self)) {
      r.problem("\"" + *declarationText + "\": unknown type " + p.type);
      return false;
    }
  if (!KnownType(r.host, registry, d->returnType, self)) {
    r.problem("\"" + *declarationText + "\": unknown type " + d->returnType);
    return false;
  }
  *out = std::move(*d);
  return true;
}

// Has to come before a table is walked, since the count is the only bound on the loop. A count of
// zero is fine with or without a table.
bool CheckCount(Reader& r, const char* what, Word table, Word count) {
  if (count > kLargestCount) {
    r.problem(std::string(what) + " count " + std::to_string(count) + " is not believable");
    return false;
  }
  if (count != 0 && table == 0) {
    r.problem(std::string(what) + " count " + std::to_string(count) + " with no table");
    return false;
  }
  return true;
}

// Old hosts take 3-word method records.
int MethodStride(Host& host) {
  return host.effectiveVersion() < 5.9 ? 3 : 4;
}

// With a stride of 3 the fourth word would already belong to the next record, so it is not read
// and the flags become 0. The declaration is read before the function is checked, so that the
// message can quote it.
bool ReadMethod(Reader& r, const Registry& registry, const Word* rec, int stride,
                std::string_view self, MethodInfo* out) {
  out->function = rec[method::kFunction];
  out->setter = rec[method::kSetter];
  out->hasFlagsWord = stride >= 4;
  out->flags = stride >= 4 ? rec[method::kFlags] : 0;
  if (!ReadDeclaration(r, registry, rec[method::kDeclaration], self, &out->declarationText,
                       &out->declaration))
    return false;
  if (out->function == 0) {
    r.problem("\"" + out->declarationText + "\" has no function");
    return false;
  }
  return true;
}

void ReadMethods(Reader& r, const Registry& registry, Word table, Word count, int stride,
                 std::string_view self, std::vector<MethodInfo>* out) {
  if (!CheckCount(r, "method", table, count)) return;
  const Word* words = reinterpret_cast<const Word*>(table);
  for (Word i = 0; i < count; ++i) {
    MethodInfo m;
    // Each method gets a Reader of its own, numbered from 1, so a bad one is reported by position
    // and the rest are still read. Its failure is then carried over to the whole record.
    Reader item{r.host, r.where + " method " + std::to_string(i + 1)};
    // The stride must match the layout the plug-in used: the third record starts at word 6 with a
    // stride of 3, and at word 8 with 4.
    if (ReadMethod(item, registry, words + i * stride, stride, self, &m))
      out->push_back(std::move(m));
    else
      r.ok = false;
  }
}

void ReadProperties(Reader& r, const Registry& registry, Word table, Word count, Word instanceSize,
                    std::string_view self, std::vector<PropertyInfo>* out) {
  if (!CheckCount(r, "property", table, count)) return;
  const Word* words = reinterpret_cast<const Word*>(table);
  for (Word i = 0; i < count; ++i) {
    const Word* rec = words + i * property::kWords;
    PropertyInfo p;
    Reader item{r.host, r.where + " property " + std::to_string(i + 1)};
    p.group = TextOr(rec[property::kGroup]);
    p.name = TextOr(rec[property::kName]);
    p.type = TextOr(rec[property::kType]);
    p.flags = rec[property::kFlags];
    // The kFieldAccessor value is a marker and not an address: it asks for direct access to the
    // instance data. The stored getter or setter becomes 0 then, so that nobody calls the marker.
    p.standardGetter = rec[property::kGetter] == hostabi::kFieldAccessor;
    p.standardSetter = rec[property::kSetter] == hostabi::kFieldAccessor;
    p.getter = p.standardGetter ? 0 : rec[property::kGetter];
    p.setter = p.standardSetter ? 0 : rec[property::kSetter];
    p.parameter = rec[property::kParameter];
    p.editor = TextOr(rec[property::kEditor]);
    if (p.name.empty()) item.problem("no name");
    if (p.type.empty())
      item.problem(p.name + " has no type");
    else if (!KnownType(r.host, registry, p.type, self))
      item.problem(p.name + ": unknown type " + p.type);
    // The field must end within the instance data. With 16 bytes, a 4-byte Integer fits at offset
    // 12 (12 + 4 = 16) but not at 13. Properties with two functions of their own may use the
    // parameter for anything, so they are not checked.
    if ((p.standardGetter || p.standardSetter) && p.parameter + FieldSize(p.type) > instanceSize)
      item.problem(p.name + ": field at offset " + std::to_string(p.parameter) +
                   " lies outside the instance data of " + std::to_string(instanceSize) + " bytes");
    Word enumCount = rec[property::kEnumCount];
    if (CheckCount(item, "enumeration", rec[property::kEnumTable], enumCount)) {
      const Word* names = reinterpret_cast<const Word*>(rec[property::kEnumTable]);
      // A zero entry becomes an empty name instead of being skipped, so that the positions of the
      // later names stay as they are in the table.
      for (Word k = 0; k < enumCount; ++k) p.enumeration.push_back(TextOr(names[k]));
    }
    if (item.ok)
      out->push_back(std::move(p));
    else
      r.ok = false;
  }
}

void ReadEvents(Reader& r, const Registry& registry, Word table, Word count, std::string_view self,
                std::vector<EventInfo>* out) {
  if (!CheckCount(r, "event", table, count)) return;
  // Not const, unlike the other tables: the host writes a word back into each event record that it
  // accepts.
  auto* words = reinterpret_cast<Word*>(table);
  for (Word i = 0; i < count; ++i) {
    Word* rec = words + i * event::kWords;
    EventInfo e;
    Reader item{r.host, r.where + " event " + std::to_string(i + 1)};
    if (ReadDeclaration(item, registry, rec[event::kDeclaration], self, &e.declarationText,
                        &e.declaration)) {
      // The host's own word for the event: where it files the event's implementations.
      rec[event::kHostWord] = static_cast<Word>(0xE0000 + i);
      // Numbered by position in the table, so the first event gets 0xE0000 and the third 0xE0002.
      // Each control starts again at 0xE0000, so the word identifies an event only together with
      // its control.
      e.hostWord = rec[event::kHostWord];
      out->push_back(std::move(e));
    } else {
      r.ok = false;
    }
  }
}

// The version is compared before any other word is read, since the word indices hold only for that
// version. The name comes next because callers use it to label the later problems.
bool CheckVersionAndName(Reader& r, const Word* rec, int versionWord, int nameWord,
                         std::string* name) {
  if (rec == nullptr) {
    r.problem("null record");
    return false;
  }
  if (rec[versionWord] != hostabi::kRecordVersion) {
    r.problem("version word is " + std::to_string(rec[versionWord]) + ", not 9");
    return false;
  }
  *name = TextOr(rec[nameWord]);
  if (name->empty()) {
    r.problem("no name");
    return false;
  }
  return true;
}

// Adds the host's own entry for a newly registered class. `registryIndex` counts within
// registry.classes or registry.controls, and `isControl` tells which, so the index means nothing
// without that flag.
void AddClass(Host& host, const ClassInfo& info, int registryIndex) {
  SimClass c;
  c.name = info.name;
  c.registryIndex = registryIndex;
  c.isControl = info.isControl;
  c.instanceSize = info.instanceSize;
  host.impl().classes.push_back(c);
}

}  // namespace

// Returns at once where the rest could not be read sensibly, and otherwise collects problems to
// the end. Nothing is registered or written back unless the whole record was accepted.
void RegisterClassRecord(Host& host, Registry& registry, Word* rec) {
  Reader r{host, "class record"};
  ClassInfo info;
  if (!CheckVersionAndName(r, rec, klass::kVersion, klass::kName, &info.name)) return;
  r.where = "class " + info.name;
  // The host's own class list is asked as well, so a name that is missing from the registry but
  // known to the host is also refused. Classes and controls share one set of names.
  if (registry.findClass(info.name) || host.impl().findClass(info.name) >= 0)
    return r.problem("registered twice");
  info.superclass = TextOr(rec[klass::kSuperclass]);
  // A superclass has to be built in or registered before the classes derived from it. An empty one
  // is allowed.
  if (!info.superclass.empty() && !registry.findClass(info.superclass) &&
      !IsBuiltinType(info.superclass))
    r.problem("unknown superclass " + info.superclass);
  info.instanceSize = rec[klass::kInstanceSize];
  if (info.instanceSize > kLargestInstance) return r.problem("instance size is not believable");
  info.constructor = rec[klass::kConstructor];
  info.destructor = rec[klass::kDestructor];
  info.flags = rec[klass::kFlags];
  // Word 20 between the two checked ranges holds the flags. Each nonzero word is reported on its
  // own.
  for (int w = 11; w <= 19; ++w)
    if (rec[w] != 0) r.problem("word " + std::to_string(w) + " is not zero");
  for (int w = 21; w <= 22; ++w)
    if (rec[w] != 0) r.problem("word " + std::to_string(w) + " is not zero");
  ReadProperties(r, registry, rec[klass::kProperties], rec[klass::kPropertyCount],
                 info.instanceSize, info.name, &info.properties);
  ReadMethods(r, registry, rec[klass::kMethods], rec[klass::kMethodCount], MethodStride(host),
              info.name, &info.methods);
  // Either word being set counts as having class methods. Their records always have 4 words, since
  // a host that takes them is far above the 5.9 limit of MethodStride.
  if (rec[klass::kClassMethods] != 0 || rec[klass::kClassMethodCount] != 0) {
    if (host.effectiveVersion() < 2006.04)
      r.problem("class methods on a host below 2006.04, which cannot take them");
    else
      ReadMethods(r, registry, rec[klass::kClassMethods], rec[klass::kClassMethodCount], 4,
                  info.name, &info.classMethods);
  }
  if (!r.ok) return;
  // The host's answer to the plug-in: the offset of the instance data is written into the
  // plug-in's own record, which must therefore be writable. The registry also keeps the record's
  // address.
  rec[klass::kDataOffset] = kInstanceDataOffset;
  info.instanceDataOffset = kInstanceDataOffset;
  info.record = rec;
  registry.classes.push_back(std::move(info));
  // Reads from the registry's entry because `info` has just been moved from. The new entry is the
  // last one, so its index is the size less one.
  AddClass(host, registry.classes.back(), static_cast<int>(registry.classes.size() - 1));
}

// Follows the same course as RegisterClassRecord, with its own word layout and with events and a
// behaviour table in addition. A rejected control may already have had host words written into its
// event records.
void RegisterControlRecord(Host& host, Registry& registry, Word* rec) {
  Reader r{host, "control record"};
  ClassInfo info;
  info.isControl = true;
  if (!CheckVersionAndName(r, rec, control::kVersion, control::kName, &info.name)) return;
  r.where = "control " + info.name;
  if (registry.findClass(info.name) || host.impl().findClass(info.name) >= 0)
    return r.problem("registered twice");
  info.instanceSize = rec[control::kInstanceSize];
  if (info.instanceSize > kLargestInstance) return r.problem("instance size is not believable");
  info.controlFlags = rec[control::kFlags];
  info.toolbarPicture = rec[control::kToolbar];
  info.toolbarPictureDown = rec[control::kToolbarDown];
  info.defaultWidth = rec[control::kWidth];
  info.defaultHeight = rec[control::kHeight];
  ReadProperties(r, registry, rec[control::kProperties], rec[control::kPropertyCount],
                 info.instanceSize, info.name, &info.properties);
  ReadMethods(r, registry, rec[control::kMethods], rec[control::kMethodCount], MethodStride(host),
              info.name, &info.methods);
  ReadEvents(r, registry, rec[control::kEvents], rec[control::kEventCount], info.name,
             &info.events);
  if (rec[control::kBehaviour] != 0) {
    const Word* behaviour = reinterpret_cast<const Word*>(rec[control::kBehaviour]);
    // Copied by value, so later changes to the plug-in's table are not seen. Without a table the
    // vector stays empty, so its size must be checked before an entry is used.
    info.behaviour.assign(behaviour, behaviour + kBehaviourEntries);
  }
  if (!r.ok) return;
  rec[control::kDataOffset] = kInstanceDataOffset;
  info.instanceDataOffset = kInstanceDataOffset;
  info.record = rec;
  registry.controls.push_back(std::move(info));
  AddClass(host, registry.controls.back(), static_cast<int>(registry.controls.size() - 1));
}

// Only other modules are checked for the same name. The empty `self` means that the methods can
// name only built-in types and classes already registered, and no word is written back into the
// record.
void RegisterModuleRecord(Host& host, Registry& registry, Word* rec) {
  Reader r{host, "module record"};
  ModuleInfo info;
  if (!CheckVersionAndName(r, rec, module::kVersion, module::kName, &info.name)) return;
  r.where = "module " + info.name;
  if (registry.findModule(info.name)) return r.problem("registered twice");
  ReadMethods(r, registry, rec[module::kMethods], rec[module::kMethodCount], MethodStride(host), "",
              &info.methods);
  if (!r.ok) return;
  registry.modules.push_back(std::move(info));
}

// Takes a single record and no table, so the stride only decides whether a flags word is read.
// Declarations are not compared with those already registered.
void RegisterMethodRecord(Host& host, Registry& registry, Word* rec) {
  Reader r{host, "global method"};
  if (rec == nullptr) return r.problem("null record");
  MethodInfo m;
  if (!ReadMethod(r, registry, rec, MethodStride(host), "", &m)) return;
  registry.globalMethods.push_back(std::move(m));
}

// Covers controls as well as classes, so a control's name is usable as a type or a superclass. The
// result points at the registry's own entry, and null means that nothing was registered under the
// name.
const ClassInfo* Registry::findClass(std::string_view name) const {
  for (const ClassInfo& c : classes)
    if (SameName(c.name, name)) return &c;
  for (const ClassInfo& c : controls)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

const ModuleInfo* Registry::findModule(std::string_view name) const {
  for (const ModuleInfo& m : modules)
    if (SameName(m.name, name)) return &m;
  return nullptr;
}

}  // namespace hostsim
