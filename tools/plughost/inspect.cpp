// plughost inspect: what a plug-in registered, as the host's IDE would present it.
#include <cstdio>
#include <sstream>

#include "plughost.h"

namespace plughost {
namespace {

using hostsim::ClassInfo;
using hostsim::EventInfo;
using hostsim::MethodInfo;
using hostsim::PropertyInfo;

// Indexed by position in a control's behaviour table. An empty string marks a position that has no
// name here, which BehaviourList prints by number instead. The eleven strings must stay in step
// with the bound in that function's loop.
const char* const kBehaviourNames[] = {"constructor", "",     "redraw", "", "", "", "", "", "",
                                       "open",        "close"};

// The standard flag is tested first, so a property marked standard reads "field" whatever its
// function word holds; otherwise a non-zero word gives "custom" and zero gives "none".
std::string Accessor(bool standard, hostsim::Word function) {
  return standard ? "field" : function ? "custom" : "none";
}

// Joins the filled positions in table order. With json set, each name is quoted and the commas
// carry no space, but the enclosing brackets are left to JsonClass.
std::string BehaviourList(const ClassInfo& c, bool json) {
  std::string out;
  // The second bound keeps i inside kBehaviourNames; positions past the eleventh are not listed.
  for (size_t i = 0; i < c.behaviour.size() && i < 11; ++i) {
    if (c.behaviour[i] == 0) continue;
    // Numbers count from 1, so a filled position at index 1 comes out as "entry 2", while index 2
    // has the name "redraw".
    std::string name =
        kBehaviourNames[i][0] ? kBehaviourNames[i] : "entry " + std::to_string(i + 1);
    if (!out.empty()) out += json ? "," : ", ";
    out += json ? JsonString(name) : name;
  }
  return out;
}

// --- JSON -------------------------------------------------------------------------------------

std::string JsonProperty(const PropertyInfo& p) {
  std::ostringstream o;
  o << "{\"name\":" << JsonString(p.name) << ",\"type\":" << JsonString(p.type)
    << ",\"group\":" << JsonString(p.group) << ",\"flags\":" << p.flags
    << ",\"getter\":" << JsonString(Accessor(p.standardGetter, p.getter))
    << ",\"setter\":" << JsonString(Accessor(p.standardSetter, p.setter))
    << ",\"parameter\":" << p.parameter << ",\"editor\":" << JsonString(p.editor)
    << ",\"enumeration\":[";
  // The comma goes before each value but the first, so an empty enumeration closes as [] with
  // nothing to trim.
  for (size_t i = 0; i < p.enumeration.size(); ++i)
    o << (i ? "," : "") << JsonString(p.enumeration[i]);
  o << "]}";
  return o.str();
}

std::string JsonMethod(const MethodInfo& m) {
  std::ostringstream o;
  o << "{\"declaration\":" << JsonString(m.declarationText) << ",\"flags\":" << m.flags
    << ",\"setter\":" << (m.setter ? "true" : "false") << "}";
  return o.str();
}

// The callback must return a std::string: the separator before it is a plain char pointer, and +
// needs a string on one side. An empty vector gives "[]".
template <class T, class F>
std::string JsonArray(const std::vector<T>& items, F each) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + each(items[i]);
  return out + "]";
}

// Serves the registry's classes and controls alike, as both are ClassInfo. isControl picks the
// keys: a reader finds toolbar pictures and default size only on controls, superclass, constructor
// and destructor only on classes.
std::string JsonClass(const ClassInfo& c) {
  std::ostringstream o;
  o << "{\"name\":" << JsonString(c.name);
  if (c.isControl) {
    o << ",\"instanceSize\":" << c.instanceSize << ",\"flags\":" << c.controlFlags
      << ",\"toolbarPictures\":[" << c.toolbarPicture << "," << c.toolbarPictureDown
      << "],\"defaultSize\":[" << c.defaultWidth << "," << c.defaultHeight << "]";
  } else {
    o << ",\"superclass\":" << JsonString(c.superclass) << ",\"instanceSize\":" << c.instanceSize
      << ",\"flags\":" << c.flags << ",\"constructor\":" << (c.constructor ? "true" : "false")
      << ",\"destructor\":" << (c.destructor ? "true" : "false");
  }
  o << ",\"properties\":" << JsonArray(c.properties, JsonProperty)
    << ",\"methods\":" << JsonArray(c.methods, JsonMethod);
  // The same split again at the end: events and behaviour for a control, class methods for a
  // class.
  if (c.isControl) {
    o << ",\"events\":"
      << JsonArray(c.events,
                   [](const EventInfo& e) {
                     return "{\"declaration\":" + JsonString(e.declarationText) + "}";
                   })
      << ",\"behaviour\":[" << BehaviourList(c, true) << "]";
  } else {
    o << ",\"classMethods\":" << JsonArray(c.classMethods, JsonMethod);
  }
  o << "}";
  return o.str();
}

// The whole object is put together in memory and written with one call. Each top-level key starts
// a new line, while the arrays below them stay on one line.
void PrintJson(hostsim::Host& host) {
  const hostsim::Registry& r = host.registry();
  std::ostringstream o;
  o << "{\n\"classes\":" << JsonArray(r.classes, JsonClass)
    << ",\n\"controls\":" << JsonArray(r.controls, JsonClass) << ",\n\"modules\":"
    << JsonArray(r.modules,
                 [](const hostsim::ModuleInfo& m) {
                   return "{\"name\":" + JsonString(m.name) +
                          ",\"methods\":" + JsonArray(m.methods, JsonMethod) + "}";
                 })
    << ",\n\"globalMethods\":" << JsonArray(r.globalMethods, JsonMethod)
    << ",\n\"problems\":" << JsonArray(host.problems(), JsonString) << ",\n\"ledger\":"
    << JsonArray(host.outstanding(),
                 [](const hostsim::LedgerEntry& e) {
                   return "{\"what\":" + JsonString(e.what) + ",\"where\":" + JsonString(e.where) +
                          "}";
                 })
    << "\n}\n";
  std::fputs(o.str().c_str(), stdout);
}

// --- Text -------------------------------------------------------------------------------------

void PrintMethods(const char* title, const std::vector<MethodInfo>& methods) {
  if (methods.empty()) return;
  std::printf("  %s:\n", title);
  // The strings built inside the argument list live until printf returns, so their c_str()
  // pointers hold for the call. Flags of zero print nothing.
  for (const MethodInfo& m : methods)
    std::printf("    %s%s%s\n", m.declarationText.c_str(),
                m.flags ? (" [flags " + std::to_string(m.flags) + "]").c_str() : "",
                m.setter ? " [with setter]" : "");
}

void PrintClass(const ClassInfo& c) {
  if (c.isControl) {
    // The casts give each number the type that %zu requires, whatever the width of the registry's
    // own fields.
    std::printf(
        "control %s  (instance data %zu bytes, flags %zu, toolbar pictures %zu/%zu, default "
        "%zux%zu)\n",
        c.name.c_str(), static_cast<size_t>(c.instanceSize), static_cast<size_t>(c.controlFlags),
        static_cast<size_t>(c.toolbarPicture), static_cast<size_t>(c.toolbarPictureDown),
        static_cast<size_t>(c.defaultWidth), static_cast<size_t>(c.defaultHeight));
  } else {
    std::printf("class %s%s  (instance data %zu bytes, flags %zu%s%s)\n", c.name.c_str(),
                c.superclass.empty() ? "" : (" inherits " + c.superclass).c_str(),
                static_cast<size_t>(c.instanceSize), static_cast<size_t>(c.flags),
                c.constructor ? ", constructor" : "", c.destructor ? ", destructor" : "");
  }
  if (!c.properties.empty()) std::printf("  properties:\n");
  for (const PropertyInfo& p : c.properties) {
    std::printf("    %s as %s  [group %s, flags %zu, get %s, set %s, parameter %zu]\n",
                p.name.c_str(), p.type.c_str(), p.group.empty() ? "none" : p.group.c_str(),
                static_cast<size_t>(p.flags), Accessor(p.standardGetter, p.getter).c_str(),
                Accessor(p.standardSetter, p.setter).c_str(), static_cast<size_t>(p.parameter));
  }
  PrintMethods("methods", c.methods);
  PrintMethods("class methods", c.classMethods);
  // Unlike the JSON form, the lists are not split by isControl here: an empty one drops out
  // together with its heading, so only the behaviour line needs the test.
  if (!c.events.empty()) std::printf("  events:\n");
  for (const EventInfo& e : c.events) std::printf("    %s\n", e.declarationText.c_str());
  if (c.isControl) std::printf("  behaviour: %s\n", BehaviourList(c, false).c_str());
}

void PrintText(hostsim::Host& host, const Options& options) {
  const hostsim::Registry& r = host.registry();
  std::printf("%s: interface version %d, host %.2f, %s\n", options.plugin.c_str(), r.pluginVersion,
              options.hostVersion, options.ide ? "IDE" : "compiled application");
  for (const ClassInfo& c : r.classes) PrintClass(c);
  for (const ClassInfo& c : r.controls) PrintClass(c);
  for (const hostsim::ModuleInfo& m : r.modules) {
    std::printf("module %s\n", m.name.c_str());
    PrintMethods("methods", m.methods);
  }
  if (!r.globalMethods.empty()) {
    std::printf("global methods\n");
    PrintMethods("methods", r.globalMethods);
  }
  // With problems present the heading line ends after the colon and they follow one to a line; the
  // ledger below works the same way.
  std::printf("problems: %s\n", host.problems().empty() ? "none" : "");
  for (const std::string& p : host.problems()) std::printf("  %s\n", p.c_str());
  auto ledger = host.outstanding();
  std::printf("ledger at unload: %s\n", ledger.empty() ? "balanced" : "");
  for (const auto& e : ledger) std::printf("  %s, taken by %s\n", e.what.c_str(), e.where.c_str());
}

}  // namespace

// Returns 0 for a plug-in without problems, 1 when the host noted some, and 2 when there was
// nothing to report on.
int Inspect(const Options& options) {
  hostsim::Settings settings;
  // The settings must be filled in before the host is made, since its constructor takes them.
  settings.version = options.hostVersion;
  settings.compiledApplication = !options.ide;
  hostsim::Host host(settings);
  std::string path = ResolvePluginPath(options.plugin);
  // A failed load ends the run only if no interface version was registered. Otherwise the report
  // is still printed with whatever did register.
  if (!host.load(path) && host.registry().pluginVersion == 0) {
    std::fprintf(stderr, "plughost: %s", host.problemReport().c_str());
    return 2;
  }
  if (options.json)
    PrintJson(host);
  else
    PrintText(host, options);
  // Only problems decide the result; entries left in the ledger are printed but do not change it.
  return host.problems().empty() ? 0 : 1;
}

}  // namespace plughost
