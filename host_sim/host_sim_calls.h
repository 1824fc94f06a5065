// Typed calls into plug-ins, checked against the registered declaration. Included by host_sim.h.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace hostsim {
namespace detail {

// Nil matches String and object parameters alike.
inline constexpr ArgKind kNil = static_cast<ArgKind>(100);

// Declared without a body on purpose of lookup: an argument type with no specialization below does
// not compile. Each specialization pairs the kind used to pick a declaration with raw(), which
// yields the value that crosses into the plug-in.
template <class T, class = void>
struct Arg;
template <>
struct Arg<int32_t> {
  static constexpr ArgKind kind = ArgKind::Integer;
  static int32_t raw(int32_t v) { return v; }
};
template <>
struct Arg<double> {
  static constexpr ArgKind kind = ArgKind::Double;
  static double raw(double v) { return v; }
};
template <>
struct Arg<bool> {
  static constexpr ArgKind kind = ArgKind::Boolean;
  // Booleans cross as a 32-bit 1 or 0, so the function pointer type built from RawOf has an
  // int32_t in this position.
  static int32_t raw(bool v) { return v ? 1 : 0; }
};
template <>
struct Arg<REALstring> {
  static constexpr ArgKind kind = ArgKind::String;
  static REALstring raw(REALstring v) { return v; }
};
template <>
struct Arg<StringRef> {
  static constexpr ArgKind kind = ArgKind::String;
  // Lends the handle for the call. The StringRef keeps its own reference, so the argument must
  // stay alive until the plug-in returns.
  static REALstring raw(const StringRef& v) { return v.get(); }
};
template <>
struct Arg<REALobject> {
  static constexpr ArgKind kind = ArgKind::Object;
  static REALobject raw(REALobject v) { return v; }
};
template <>
struct Arg<ObjectRef> {
  static constexpr ArgKind kind = ArgKind::Object;
  static REALobject raw(const ObjectRef& v) { return v.get(); }
};
template <>
struct Arg<std::nullptr_t> {
  static constexpr ArgKind kind = kNil;
  static void* raw(std::nullptr_t) { return nullptr; }
};
template <>
struct Arg<int32_t*> {
  static constexpr ArgKind kind = ArgKind::Byref;
  static int32_t* raw(int32_t* v) { return v; }
};

// A is deduced from a forwarding reference, so an lvalue const StringRef arrives as "const
// StringRef&". Both the reference and the const have to go before Arg<StringRef> is found.
template <class A>
using ArgOf = Arg<std::remove_cv_t<std::remove_reference_t<A>>>;
template <class A>
using RawOf = decltype(ArgOf<A>::raw(std::declval<A>()));

// Maps the C++ type a test asks for to the type the plug-in returns. Handles have no
// specialization as bare REALstring or REALobject, so a returned reference has to be received in
// an owning StringRef or ObjectRef.
template <class R>
struct Result;
template <>
struct Result<void> {
  using Raw = void;
  static constexpr ArgKind kind = ArgKind::Nothing;
};
template <>
struct Result<int32_t> {
  using Raw = int32_t;
  static constexpr ArgKind kind = ArgKind::Integer;
};
template <>
struct Result<double> {
  using Raw = double;
  static constexpr ArgKind kind = ArgKind::Double;
};
// Raw stays 32 bits wide so that checkBooleanResult sees the whole returned value before it is
// reduced to true or false.
template <>
struct Result<bool> {
  using Raw = int32_t;
  static constexpr ArgKind kind = ArgKind::Boolean;
};
template <>
struct Result<StringRef> {
  using Raw = REALstring;
  static constexpr ArgKind kind = ArgKind::String;
};
template <>
struct Result<ObjectRef> {
  using Raw = REALobject;
  static constexpr ArgKind kind = ArgKind::Object;
};

}  // namespace detail

// Ends the body of each call function and expects R and m in scope there. CALL is expanded in two
// branches, but if constexpr keeps one, so the plug-in runs once. Strings and objects pass through
// their accept function before Adopt takes the reference over.
#define HOSTSIM_INVOKE_AND_WRAP(CALL)                    \
  using Raw = typename detail::Result<R>::Raw;           \
  if constexpr (std::is_void_v<R>) {                     \
    CALL;                                                \
  } else {                                               \
    Raw raw = CALL;                                      \
    if constexpr (std::is_same_v<R, bool>) {             \
      checkBooleanResult(m, raw);                        \
      return raw != 0;                                   \
    } else if constexpr (std::is_same_v<R, StringRef>) { \
      acceptResultString(raw);                           \
      return StringRef::Adopt(raw);                      \
    } else if constexpr (std::is_same_v<R, ObjectRef>) { \
      acceptResultObject(raw);                           \
      return ObjectRef::Adopt(raw);                      \
    } else {                                             \
      return raw;                                        \
    }                                                    \
  }

template <class R, class... A>
R Host::callGlobal(std::string_view name, A&&... args) {
  // Handed to the candidate search, so m may refer into it. It has to live until the last use of
  // m, which for a Boolean result comes after the call.
  std::vector<MethodInfo> scratch;
  const MethodInfo& m =
      pick(globalCandidates(name, scratch), name, {detail::ArgOf<A>::kind...}, false);
  // Comes before the cast and the call because Fn is built from R: a wrong R would make the call
  // read its result as the wrong type.
  checkResult(m, detail::Result<R>::kind);
  using Fn = typename detail::Result<R>::Raw (*)(detail::RawOf<A>...);
  // The pointer type follows the arguments actually passed. For example, callGlobal<double>(name,
  // 3, text) with a StringRef calls through double (*)(int32_t, REALstring), so the kinds given to
  // pick must describe the same list.
  auto fn = reinterpret_cast<Fn>(m.function);
  HOSTSIM_INVOKE_AND_WRAP(fn(detail::ArgOf<A>::raw(args)...))
}

template <class R, class... A>
R Host::callModule(std::string_view module, std::string_view name, A&&... args) {
  std::vector<MethodInfo> scratch;
  const MethodInfo& m =
      pick(moduleCandidates(module, name, scratch), name, {detail::ArgOf<A>::kind...}, false);
  checkResult(m, detail::Result<R>::kind);
  using Fn = typename detail::Result<R>::Raw (*)(detail::RawOf<A>...);
  auto fn = reinterpret_cast<Fn>(m.function);
  HOSTSIM_INVOKE_AND_WRAP(fn(detail::ArgOf<A>::raw(args)...))
}

// Works like the other two calls, except that self goes first in the raw argument list. It is not
// among the kinds given to pick, which gets true as its last argument only here.
template <class R, class... A>
R Host::callMethod(REALobject self, std::string_view name, A&&... args) {
  std::vector<MethodInfo> scratch;
  const MethodInfo& m =
      pick(methodCandidates(self, name, scratch), name, {detail::ArgOf<A>::kind...}, true);
  checkResult(m, detail::Result<R>::kind);
  using Fn = typename detail::Result<R>::Raw (*)(REALobject, detail::RawOf<A>...);
  auto fn = reinterpret_cast<Fn>(m.function);
  HOSTSIM_INVOKE_AND_WRAP(fn(self, detail::ArgOf<A>::raw(args)...))
}

// Reads the instance data directly when the property has a standard getter, and otherwise calls
// the plug-in's getter. The two paths differ in ownership: a field's reference stays with the
// object, while a getter's result is handed over.
template <class T>
T Host::getProperty(REALobject self, std::string_view name) {
  using Raw = typename detail::Result<T>::Raw;
  const PropertyInfo& p = property(self, name, detail::Result<T>::kind);
  Raw raw{};
  if (p.standardGetter) {
    unsigned char* field = fieldOf(self, p);
    if constexpr (std::is_same_v<T, bool>) {
      // A Boolean field is read as one byte although Raw has four; copying sizeof raw would mix in
      // the three bytes after it.
      raw = field[0] != 0 ? 1 : 0;
    } else {
      // Copying bytes puts no alignment demand on the field's offset.
      std::memcpy(&raw, field, sizeof raw);
    }
    if constexpr (std::is_same_v<T, StringRef>) {
      // Adopt adds no reference and the copy adds one. release() then empties held, so its
      // destructor does not give back the reference that still belongs to the field.
      StringRef held = StringRef::Adopt(raw);
      StringRef copy = held;  // the caller's own reference
      (void)held.release();
      return copy;
    } else if constexpr (std::is_same_v<T, ObjectRef>) {
      ObjectRef held = ObjectRef::Adopt(raw);
      ObjectRef copy = held;
      (void)held.release();
      return copy;
    }
  } else {
    // The getter receives the property's parameter word after the object, so one function can tell
    // several properties apart.
    raw = reinterpret_cast<Raw (*)(REALobject, Word)>(p.getter)(self, p.parameter);
  }
  if constexpr (std::is_same_v<T, bool>) {
    return raw != 0;
  } else if constexpr (std::is_same_v<T, StringRef>) {
    acceptResultString(raw);
    return StringRef::Adopt(raw);
  } else if constexpr (std::is_same_v<T, ObjectRef>) {
    acceptResultObject(raw);
    return ObjectRef::Adopt(raw);
  } else {
    return raw;
  }
}

template <class T>
void Host::setProperty(REALobject self, std::string_view name, const T& value) {
  using Raw = typename detail::Result<T>::Raw;
  const PropertyInfo& p = property(self, name, detail::Result<T>::kind);
  Raw raw;
  if constexpr (std::is_same_v<T, bool>) {
    raw = value ? 1 : 0;
  } else if constexpr (std::is_same_v<T, StringRef> || std::is_same_v<T, ObjectRef>) {
    raw = value.get();
  } else {
    raw = value;
  }
  if (p.standardSetter) {
    if constexpr (std::is_same_v<T, StringRef> || std::is_same_v<T, ObjectRef>) {
      // References take this route because the plain memcpy below would replace the handle without
      // any counting. raw is only borrowed from value, which keeps its own reference.
      storeReference(self, p, raw, std::is_same_v<T, StringRef>);
    } else if constexpr (std::is_same_v<T, bool>) {
      fieldOf(self, p)[0] = value ? 1 : 0;
    } else {
      std::memcpy(fieldOf(self, p), &raw, sizeof raw);
    }
  } else {
    reinterpret_cast<void (*)(REALobject, Word, Raw)>(p.setter)(self, p.parameter, raw);
  }
}

namespace detail {
// Only the address matters, not the value. setEventHandler stores it with the handler and
// EventTrampoline asks for the same one, which is what makes the cast from void back to
// std::function<void(REALobject, A...)> correct.
template <class... A>
inline const char kEventSignature = 0;  // one address per argument list
}

template <class... A>
void Host::EventTrampoline(REALobject control, A... args) {
  const std::shared_ptr<void>* handler = FindEventHandler(control, &detail::kEventSignature<A...>);
  if (handler == nullptr) return;
  // Hold the handler while it runs: it may replace or remove itself.
  std::shared_ptr<void> keep = *handler;
  (*static_cast<std::function<void(REALobject, A...)>*>(keep.get()))(control, args...);
}

// type_identity_t keeps the handler out of deduction: the caller spells out A..., as in
// setEventHandler<int32_t>(control, event, lambda), and a lambda can then convert to
// std::function.
template <class... A>
void Host::setEventHandler(REALobject control, std::string_view event,
                           std::type_identity_t<std::function<void(REALobject, A...)>> handler) {
  auto stored = std::make_shared<std::function<void(REALobject, A...)>>(std::move(handler));
  // Kinds, trampoline and signature address all come from the same A..., and must stay that way,
  // since the trampoline trusts the signature when it casts the handler.
  installEvent(control, event, {detail::Arg<A>::kind...},
               reinterpret_cast<HostFunction>(&EventTrampoline<A...>),
               &detail::kEventSignature<A...>, std::static_pointer_cast<void>(stored));
}

#undef HOSTSIM_INVOKE_AND_WRAP

}  // namespace hostsim
