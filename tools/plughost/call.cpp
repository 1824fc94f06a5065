// plughost call: calls a registered global method or module method with arguments parsed by
// their declared types.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "plughost.h"
#include "test_environment.h"

namespace plughost {
namespace {

using hostsim::ArgKind;
using hostsim::MethodInfo;
using hostsim::Value;

// Gives 0 to 15, or -1 for any other character. ParseInteger reads decimal digits with it too, so
// callers must compare the result with their base.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the whole text or refuses it, and writes *out only on success. An optional sign may stand
// before decimal digits or a 0x number.
bool ParseInteger(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  size_t at = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    at = 1;
  }
  int base = 10;
  // At least one character must follow the prefix for base 16. A bare 0x stays in base 10 and is
  // refused at the x.
  if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at >= text.size()) return false;
  long long value = 0;
  for (; at < text.size(); ++at) {
    // A letter such as a gives 10, which the base check refuses in a decimal number.
    int d = HexDigit(text[at]);
    if (d < 0 || d >= base) return false;
    value = value * base + d;
    // Checked after every digit, so the next multiplication by 16 cannot overflow long long
    // however many digits follow.
    if (value > 0xFFFFFFFFLL) return false;
  }
  if (negative) value = -value;
  // Hex may spell the 32-bit pattern of a negative number (0xFFFFFFFF is -1).
  if (base == 16 && !negative && value > 0x7FFFFFFF) value -= 0x100000000LL;
  // Decimal 4294967295 passes the cap in the loop and is refused here, while 0xFFFFFFFF has
  // already become -1.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older value would
  // look like a failure.
  errno = 0;
  *out = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use. Requiring the terminator there refuses
  // trailing text, as in 12x.
  return end != nullptr && *end == 0 && errno == 0;
}

bool ParseBoolean(const std::string& text, bool* out) {
  std::string t = hostsim::Lower(text);
  if (t == "true")
    *out = true;
  else if (t == "false")
    *out = false;
  else
    return false;
  return true;
}

// Literal text, x:HEX bytes, or nil. Always parses; how specific the match was is the score.
bool ParseString(hostsim::Host& host, const std::string& text, hostsim::StringRef* out) {
  // The word nil is taken for the nil reference, so a string holding those three letters has to be
  // spelled x:6E696C.
  if (text == "nil") {
    *out = nullptr;
    return true;
  }
  // An even length means whole bytes after the two-character prefix: x: alone is the empty string,
  // and x:414 is kept as literal text.
  if (text.rfind("x:", 0) == 0 && text.size() % 2 == 0) {
    std::string bytes;
    bool ok = true;
    for (size_t i = 2; i + 1 < text.size() && ok; i += 2) {
      int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
      // A character that is not a hex digit ends the loop and drops the bytes gathered so far. The
      // text is then used literally, so x:zz is a string of four characters.
      ok = hi >= 0 && lo >= 0;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (ok) {
      *out = host.makeString(bytes);
      return true;
    }
  }
  *out = host.makeString(text);
  return true;
}

// Parses every argument for one candidate; the score prefers candidates whose parameter types
// take the arguments most exactly (an Integer over a String that takes anything).
bool ParseArguments(hostsim::Host& host, const MethodInfo& m, const std::vector<std::string>& args,
                    std::vector<Value>* values, int* score) {
  const auto& params = m.declaration.parameters;
  // Optional parameters get no special treatment: a candidate needs exactly as many parameters as
  // there are arguments. On a false return, values and score may be half filled and must not be
  // used.
  if (params.size() != args.size()) return false;
  values->assign(args.size(), Value{});
  *score = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    Value& v = (*values)[i];
    switch (hostsim::KindOfType(params[i].type)) {
      case ArgKind::Integer:
        if (!ParseInteger(args[i], &v.integer)) return false;
        v.kind = Value::Kind::Integer;
        *score += 3;
        break;
      case ArgKind::Double:
        if (!ParseDouble(args[i], &v.real)) return false;
        v.kind = Value::Kind::Double;
        *score += 2;
        break;
      case ArgKind::Boolean:
        if (!ParseBoolean(args[i], &v.boolean)) return false;
        v.kind = Value::Kind::Boolean;
        *score += 3;
        break;
      case ArgKind::String:
        // The result can be ignored because any text is a string. Nothing is added to the score,
        // so for the argument 5 an Integer (3) beats a Double (2), which beats a String (0).
        ParseString(host, args[i], &v.string);
        v.kind = Value::Kind::String;
        break;
      default:
        // The point added below lets an object parameter win over a String one when the argument
        // is nil.
        if (args[i] != "nil") return false;  // no way to spell other objects on a command line
        v.kind = Value::Kind::Object;
        *score += 1;
        break;
    }
  }
  return true;
}

std::string Show(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Nothing:
      return "nothing";
    case Value::Kind::Integer:
      return std::to_string(v.integer);
    case Value::Kind::Double: {
      // Seventeen significant digits identify a double exactly. The longest such text is 24
      // characters, so 40 bytes are enough.
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v.real);
      return buf;
    }
    case Value::Kind::Boolean:
      return v.boolean ? "true" : "false";
    case Value::Kind::String:
      // Strings are shown in the x: form ParseString reads, so a printed result can be passed back
      // as an argument.
      return v.string.isNil() ? "nil" : Hex(v.string.bytes());
    case Value::Kind::Object:
      return v.object ? "object " + hostsim::Host::Current().className(v.object.get()) : "nil";
  }
  return "?";
}

// One record SendInput received, as one JSON object.
void PrintInputRecord(const testenv::InputRecord& r) {
  std::printf(
      "{\"type\":%u,\"wVk\":%u,\"wScan\":%u,\"dwFlags\":%u,\"dx\":%d,\"dy\":%d,"
      "\"mouseData\":%u,\"time\":%u,\"dwExtraInfo\":%llu}\n",
      unsigned{r.type}, unsigned{r.wVk}, unsigned{r.wScan}, unsigned{r.dwFlags}, int{r.dx},
      int{r.dy}, unsigned{r.mouseData}, unsigned{r.time},
      static_cast<unsigned long long>(r.dwExtraInfo));
}

// Returns 2, the exit code for a call that was not made. Call returns 1 when the method ran but
// the host recorded problems.
int Fail(const std::string& text) {
  std::fprintf(stderr, "plughost: %s\n", text.c_str());
  return 2;
}

}  // namespace

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "x:";
  // The bytes must be unsigned: as a negative char, 0xA5 would index before the digits table
  // instead of giving A and 5.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ResolvePluginPath(const std::string& plugin) {
  bool isPath = plugin.find('/') != std::string::npos || plugin.find('\\') != std::string::npos ||
                (plugin.size() > 3 && (plugin.substr(plugin.size() - 3) == ".so" ||
                                       plugin.substr(plugin.size() - 4) == ".dll"));
  return isPath ? plugin : hostsim::Host::PluginPath(plugin);
}

// Collects the methods of that name, parses the arguments against each, and calls the one with the
// single best score. The result goes to standard output, followed by the ByRef values and, if
// asked for, the input sent.
int Call(const Options& options, const std::string& name, const std::vector<std::string>& args) {
  // The environment only watches: input still goes to the system (on Windows, the real one).
  std::optional<testenv::Environment> environment;
  // Created before the host, so it is in place when the plug-in loads and outlives the host on
  // return.
  if (options.showInput || options.screenGiven) {
    environment.emplace();
    environment->forwardInput(true);
    if (options.screenGiven) environment->setScreenSize(options.screenWidth, options.screenHeight);
  }
  hostsim::Host host;
  if (!host.load(ResolvePluginPath(options.plugin))) return Fail(host.problemReport());
  const hostsim::Registry& registry = host.registry();
  std::vector<const MethodInfo*> candidates;
  size_t dot = name.find('.');
  if (dot != std::string::npos) {
    const hostsim::ModuleInfo* module = registry.findModule(name.substr(0, dot));
    if (module == nullptr) return Fail("no module named " + name.substr(0, dot));
    for (const MethodInfo& m : module->methods)
      if (hostsim::SameName(m.declaration.name, name.substr(dot + 1))) candidates.push_back(&m);
  } else {
    for (const MethodInfo& m : registry.globalMethods)
      if (hostsim::SameName(m.declaration.name, name)) candidates.push_back(&m);
  }
  if (candidates.empty()) return Fail("no method named " + name);

  const MethodInfo* chosen = nullptr;
  std::vector<Value> chosenValues;
  // Starts below zero so that a candidate scoring 0, with no parameters or only String ones, can
  // still be chosen.
  int best = -1;
  bool tie = false, countFits = false;
  for (const MethodInfo* m : candidates) {
    countFits = countFits || m->declaration.parameters.size() == args.size();
    std::vector<Value> values;
    int score = 0;
    if (!ParseArguments(host, *m, args, &values, &score)) continue;
    if (score > best) {
      best = score;
      chosen = m;
      chosenValues = std::move(values);
      // An earlier tie stops mattering once a better candidate appears: scores of 3, 3 and 6 end
      // with a clear choice.
      tie = false;
    } else if (score == best) {
      tie = true;
    }
  }
  // The order of these checks picks the most telling message: wrong count first, then arguments
  // that do not parse, then ambiguity.
  if (!countFits) return Fail(name + " takes no " + std::to_string(args.size()) + " arguments");
  if (chosen == nullptr) return Fail("the arguments do not parse as the parameters of " + name);
  if (tie) return Fail("the arguments fit more than one declaration of " + name);

  std::vector<int32_t> slots;
  Value result = host.callDynamic(*chosen, nullptr, chosenValues, slots);
  std::printf("%s\n", Show(result).c_str());
  const auto& params = chosen->declaration.parameters;
  for (size_t i = 0; i < params.size(); ++i) {
    if (!params[i].byref) continue;
    // A Boolean is read from the low byte of its slot, and the higher bits are ignored.
    bool isBoolean = hostsim::KindOfType(params[i].type) == ArgKind::Boolean;
    std::printf(
        "%s=%s\n", params[i].name.c_str(),
        isBoolean ? (slots[i] & 0xFF ? "true" : "false") : std::to_string(slots[i]).c_str());
  }
  if (options.showInput) {
    for (const testenv::InputRecord& r : environment->sentInput()) PrintInputRecord(r);
  }
  // Lets go of the strings and objects held here before the problems are read, so that one raised
  // by a release still counts.
  result = Value{};
  chosenValues.clear();
  if (!host.problems().empty()) {
    std::fprintf(stderr, "%s", host.problemReport().c_str());
    return 1;
  }
  return 0;
}

}  // namespace plughost
