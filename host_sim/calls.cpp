// Choosing the method a call means, checking it against its declaration, and calling it.
#include "host_sim_impl.h"

namespace hostsim {
namespace {

const char* KindName(ArgKind k) {
  switch (k) {
    case ArgKind::Nothing:
      return "nothing";
    case ArgKind::Integer:
      return "Integer";
    case ArgKind::Double:
      return "Double";
    case ArgKind::Boolean:
      return "Boolean";
    case ArgKind::String:
      return "String";
    case ArgKind::Object:
      return "object";
    case ArgKind::Byref:
      return "byref slot";
  }
  return "nil";
}

// A byref parameter takes only a byref slot, whatever its declared type, and nil fits a String or
// an object. Otherwise the kinds must be equal: an Integer is not widened for a Double parameter.
bool Fits(const Parameter& p, ArgKind given) {
  ArgKind want = KindOfType(p.type);
  if (p.byref) return given == ArgKind::Byref;
  if (given == detail::kNil) return want == ArgKind::String || want == ArgKind::Object;
  return given == want;
}

}  // namespace

// Exactly one candidate must match in count and kinds; none or several raise a CallError listing
// what was given and every candidate's declaration. The result refers into candidates, so that
// vector must outlive its use.
const MethodInfo& Host::pick(const std::vector<MethodInfo>& candidates, std::string_view what,
                             const std::vector<ArgKind>& kinds, bool) const {
  const MethodInfo* chosen = nullptr;
  int matches = 0;
  for (const MethodInfo& m : candidates) {
    const auto& params = m.declaration.parameters;
    if (params.size() != kinds.size()) continue;
    bool ok = true;
    for (size_t i = 0; i < params.size() && ok; ++i) ok = Fits(params[i], kinds[i]);
    if (ok) {
      chosen = &m;
      ++matches;
    }
  }
  if (matches == 1) return *chosen;
  std::string given;
  for (ArgKind k : kinds) given += std::string(given.empty() ? "" : ", ") + KindName(k);
  std::string known;
  for (const MethodInfo& m : candidates) known += "\n  " + m.declarationText;
  throw CallError(std::string(matches ? "ambiguous call " : "no declaration of ") +
                  std::string(what) + " takes (" + given + ")" +
                  (known.empty() ? " (nothing of that name)" : known));
}

// Copies the matches into scratch, which is not cleared first and is itself the return value. The
// caller therefore passes an empty vector and keeps it alive while a picked method is in use.
const std::vector<MethodInfo>& Host::globalCandidates(std::string_view name,
                                                      std::vector<MethodInfo>& scratch) const {
  for (const MethodInfo& m : registry_.globalMethods)
    if (SameName(m.declaration.name, name)) scratch.push_back(m);
  return scratch;
}

const std::vector<MethodInfo>& Host::moduleCandidates(std::string_view module,
                                                      std::string_view name,
                                                      std::vector<MethodInfo>& scratch) const {
  if (const ModuleInfo* mod = registry_.findModule(module))
    for (const MethodInfo& m : mod->methods)
      if (SameName(m.declaration.name, name)) scratch.push_back(m);
  return scratch;
}

// Looks only in the method list of the object's own class; a class without a registry entry yields
// no candidates.
const std::vector<MethodInfo>& Host::methodCandidates(REALobject self, std::string_view name,
                                                      std::vector<MethodInfo>& scratch) const {
  auto it = impl_->objects.find(self);
  if (it == impl_->objects.end())
    throw CallError("method " + std::string(name) + " called on no live object");
  const ClassInfo* info = registry_.findClass(impl_->classes[it->second->classIndex].name);
  if (info)
    for (const MethodInfo& m : info->methods)
      if (SameName(m.declaration.name, name)) scratch.push_back(m);
  return scratch;
}

void Host::checkResult(const MethodInfo& m, ArgKind result) const {
  ArgKind declared = KindOfType(m.declaration.returnType);
  if (declared != result)
    throw CallError("\"" + m.declarationText + "\" returns " + KindName(declared) + ", not " +
                    KindName(result));
}

// Null passes as a valid result. A dead string is recorded as a problem rather than thrown, so the
// call still completes.
void Host::acceptResultString(REALstring s) {
  if (s != nullptr && !isLiveString(s)) addProblem("a method returned a string that is not alive");
}

void Host::acceptResultObject(REALobject o) {
  if (o != nullptr && !isLiveObject(o)) addProblem("a method returned an object that is not alive");
}

// Takes the raw integer, since a bool would hide the difference: callDynamic records a returned -1
// as a problem and then treats it as true.
void Host::checkBooleanResult(const MethodInfo& m, int32_t raw) {
  if (raw != 0 && raw != 1)
    addProblem("\"" + m.declarationText + "\" returned the Boolean " + std::to_string(raw) +
               ", not 1 or 0");
}

// A call whose shape is known only at run time. Plain C calls put integer-class arguments and
// doubles where the platform's convention says, so one wide function type per convention can
// carry any mix of them.
namespace {

// Wide has room for just these: six words in registers plus six on the stack, and eight doubles in
// registers.
constexpr size_t kMaxWords = 12;
constexpr size_t kMaxDoubles = 8;

// Words and doubles are counted apart because System V assigns them to separate registers. For
// cdecl their mixed order matters, so stack records that too.
struct Packed {
  Word words[kMaxWords] = {};
  size_t wordCount = 0;
  double doubles[kMaxDoubles] = {};
  size_t doubleCount = 0;
#if defined(__i386__)
  // One slot per word and two per double use at most 12 + 16 = 28 of the 40 slots, so the limits
  // in word and real also bound this array.
  uint32_t stack[2 * kMaxWords + 2 * kMaxDoubles] = {};  // the cdecl argument area, in order
  size_t stackWords = 0;
#endif
  void word(Word w) {
    if (wordCount == kMaxWords) throw CallError("too many arguments");
    words[wordCount++] = w;
#if defined(__i386__)
    stack[stackWords++] = static_cast<uint32_t>(w);
#endif
  }
  void real(double d) {
    if (doubleCount == kMaxDoubles) throw CallError("too many Double arguments");
    doubles[doubleCount++] = d;
#if defined(__i386__)
    std::memcpy(&stack[stackWords], &d, sizeof d);
    stackWords += 2;
#endif
  }
};

#if defined(__x86_64__) && !defined(_WIN32)
using W = Word;
using D = double;
// Every slot is passed on each call, unused ones as zero; the callee reads only its own and the
// caller clears the stack. With at most eight doubles none spills, so a seventh word is the first
// stack argument. An object, a Double and an Integer travel as w[0], d[0] and w[1].
template <class R>
using Wide = R (*)(W, W, W, W, W, W, D, D, D, D, D, D, D, D, W, W, W, W, W, W);
template <class R>
R CallPacked(Word fn, const Packed& p) {
  const Word* w = p.words;
  const double* d = p.doubles;
  return reinterpret_cast<Wide<R>>(fn)(w[0], w[1], w[2], w[3], w[4], w[5], d[0], d[1], d[2], d[3],
                                       d[4], d[5], d[6], d[7], w[6], w[7], w[8], w[9], w[10],
                                       w[11]);
}
#elif defined(__i386__)
// Passed by value, the struct is copied into the argument area, where the callee finds its words
// as ordinary cdecl arguments.
struct StackArea {
  uint32_t words[2 * kMaxWords + 2 * kMaxDoubles];
};
template <class R>
R CallPacked(Word fn, const Packed& p) {
  StackArea area;
  std::memcpy(area.words, p.stack, sizeof area.words);
  return reinterpret_cast<R (*)(StackArea)>(fn)(area);
}
#else
#error "dynamic calls are written for x86-64 System V and 32-bit x86 cdecl"
#endif

}  // namespace

// Only the argument count is checked. Each Value is read through the field its declared type
// selects, so the kinds must already agree, as pick establishes. After the call byrefSlots holds
// what the method wrote, by parameter position, with 0 for by-value parameters.
Value Host::callDynamic(const MethodInfo& method, REALobject self, std::vector<Value>& args,
                        std::vector<int32_t>& byrefSlots) {
  const auto& params = method.declaration.parameters;
  if (args.size() != params.size())
    throw CallError("wrong number of arguments for " + method.declarationText);
  // Sized before any address is taken, since a later resize could move the slots the method writes
  // through.
  byrefSlots.assign(params.size(), 0);
  Packed packed;
  if (self != nullptr) packed.word(reinterpret_cast<Word>(self));
  for (size_t i = 0; i < params.size(); ++i) {
    const Value& v = args[i];
    ArgKind kind = KindOfType(params[i].type);
    if (params[i].byref) {
      byrefSlots[i] = kind == ArgKind::Boolean ? (v.boolean ? 1 : 0) : v.integer;
      packed.word(reinterpret_cast<Word>(&byrefSlots[i]));
      continue;
    }
    switch (kind) {
      case ArgKind::Integer:
        // Sign-extends on 64-bit targets: -1 becomes a word of all ones.
        packed.word(static_cast<Word>(static_cast<intptr_t>(v.integer)));
        break;
      case ArgKind::Boolean:
        packed.word(v.boolean ? 1 : 0);
        break;
      case ArgKind::Double:
        packed.real(v.real);
        break;
      case ArgKind::String:
        packed.word(reinterpret_cast<Word>(v.string.get()));
        break;
      default:
        packed.word(reinterpret_cast<Word>(v.object.get()));
        break;
    }
  }
  Value result;
  switch (KindOfType(method.declaration.returnType)) {
    case ArgKind::Nothing:
      CallPacked<void>(method.function, packed);
      break;
    case ArgKind::Integer:
      result.kind = Value::Kind::Integer;
      // Only the low 32 bits carry the result; the rest of a 64-bit return register is unspecified
      // for a 32-bit result.
      result.integer = static_cast<int32_t>(CallPacked<Word>(method.function, packed));
      break;
    case ArgKind::Boolean: {
      result.kind = Value::Kind::Boolean;
      auto raw = static_cast<int32_t>(CallPacked<Word>(method.function, packed));
      checkBooleanResult(method, raw);
      result.boolean = raw != 0;
      break;
    }
    case ArgKind::Double:
      result.kind = Value::Kind::Double;
      result.real = CallPacked<double>(method.function, packed);
      break;
    case ArgKind::String: {
      result.kind = Value::Kind::String;
      auto s = reinterpret_cast<REALstring>(CallPacked<Word>(method.function, packed));
      acceptResultString(s);
      result.string = StringRef::Adopt(s);
      break;
    }
    default: {
      result.kind = Value::Kind::Object;
      auto o = reinterpret_cast<REALobject>(CallPacked<Word>(method.function, packed));
      acceptResultObject(o);
      result.object = ObjectRef::Adopt(o);
      break;
    }
  }
  return result;
}

}  // namespace hostsim
