// plughost inspect PLUGIN --markdown: the plug-in's reference page for its users, made from what
// it registers and from one hand-written description per member.
//
// The descriptions file holds one member a line, "KEY text"; blank lines and lines starting with
// '#' are skipped. Keys:
//   page                      the opening paragraph of the page
//   Name                      a class, control or module; a global method
//   Owner.Name                a property or method of a class, control or module
//   Owner.Name(a,b)           one of several methods of that name, by its parameters' names
//   Owner.event.Name          an event of a control
// A registered member without a description, or a description of nothing registered, is an
// error: the page is written only when the two agree.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "plughost.h"

namespace plughost {
namespace {

using hostsim::ClassInfo;
using hostsim::EventInfo;
using hostsim::MethodInfo;
using hostsim::PropertyInfo;

struct Descriptions {
  std::string file;  // as given, for messages
  std::map<std::string, std::string> text;
  std::map<std::string, int> line;
  std::set<std::string> used;
  std::vector<std::string> errors;

  // The text for KEY; notes an error when there is none.
  std::string take(const std::string& key) {
    used.insert(key);
    auto it = text.find(key);
    if (it != text.end()) return it->second;
    errors.push_back(file + ": no description for " + key);
    return "";
  }
};

bool ReadDescriptions(const std::string& path, Descriptions* d) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  d->file = path;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') continue;
    size_t keyEnd = raw.find_first_of(" \t", start);
    std::string key = raw.substr(start, keyEnd - start);
    size_t textStart = keyEnd == std::string::npos ? keyEnd : raw.find_first_not_of(" \t", keyEnd);
    std::string where = path + ":" + std::to_string(number) + ": ";
    if (textStart == std::string::npos) {
      d->errors.push_back(where + key + " has no text");
      continue;
    }
    size_t textEnd = raw.find_last_not_of(" \t");
    if (!d->text.emplace(key, raw.substr(textStart, textEnd + 1 - textStart)).second) {
      d->errors.push_back(where + key + " is described twice (first on line " +
                          std::to_string(d->line[key]) + ")");
      continue;
    }
    d->line[key] = number;
  }
  return true;
}

// Text for a table cell: no line breaks, no column separators.
std::string Cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n' || c == '\r')
      out += ' ';
    else
      out += c;
  }
  return out;
}

std::string Code(const std::string& text) {
  return "`" + Cell(text) + "`";
}

std::string Access(const PropertyInfo& p) {
  bool read = p.standardGetter || p.getter != 0;
  bool write = p.standardSetter || p.setter != 0;
  if (read && write) return "read and write";
  if (read) return "read only";
  if (write) return "write only";
  return "none";
}

// Keys of a method list: the name, or the name with its parameters' names where the list holds
// more than one method of that name.
std::vector<std::string> MethodKeys(const std::string& prefix,
                                    const std::vector<const MethodInfo*>& methods) {
  std::map<std::string, int> uses;
  for (const MethodInfo* m : methods) ++uses[hostsim::Lower(m->declaration.name)];
  std::vector<std::string> keys;
  for (const MethodInfo* m : methods) {
    std::string key = prefix + m->declaration.name;
    if (uses[hostsim::Lower(m->declaration.name)] > 1) {
      key += "(";
      for (size_t i = 0; i < m->declaration.parameters.size(); ++i)
        key += (i ? "," : "") + m->declaration.parameters[i].name;
      key += ")";
    }
    keys.push_back(key);
  }
  return keys;
}

class Page {
 public:
  explicit Page(Descriptions* d) : d_(d) {}

  void Methods(const std::string& heading, const std::string& prefix,
               const std::vector<const MethodInfo*>& methods) {
    if (methods.empty()) return;
    std::vector<std::string> keys = MethodKeys(prefix, methods);
    o_ << heading << "\n\n| Method | Description |\n|---|---|\n";
    for (size_t i = 0; i < methods.size(); ++i) {
      o_ << "| " << Code(methods[i]->declarationText);
      if (methods[i]->setter) o_ << " (can be assigned)";
      o_ << " | " << Cell(d_->take(keys[i])) << " |\n";
    }
    o_ << "\n";
  }

  void Class(const ClassInfo& c) {
    o_ << "## " << (c.isControl ? "Control" : "Class") << " " << Code(c.name) << "\n\n"
       << d_->take(c.name) << "\n\n";
    if (!c.superclass.empty()) o_ << "Inherits from " << Code(c.superclass) << ".\n\n";
    if (c.isControl)
      o_ << "Default size in a window: " << c.defaultWidth << " × " << c.defaultHeight
         << " pixels.\n\n";
    if (!c.properties.empty()) {
      o_ << "### Properties\n\n| Property | Type | Access | Description |\n|---|---|---|---|\n";
      for (const PropertyInfo& p : c.properties)
        o_ << "| " << Code(p.name) << " | " << Code(p.type) << " | " << Access(p) << " | "
           << Cell(d_->take(c.name + "." + p.name)) << " |\n";
      o_ << "\n";
    }
    Methods("### Methods", c.name + ".", Pointers(c.methods));
    Methods("### Shared methods", c.name + ".", Pointers(c.classMethods));
    if (!c.events.empty()) {
      o_ << "### Events\n\n| Event | Description |\n|---|---|\n";
      for (const EventInfo& e : c.events)
        o_ << "| " << Code(e.declarationText) << " | "
           << Cell(d_->take(c.name + ".event." + e.declaration.name)) << " |\n";
      o_ << "\n";
    }
  }

  static std::vector<const MethodInfo*> Pointers(const std::vector<MethodInfo>& methods) {
    std::vector<const MethodInfo*> out;
    for (const MethodInfo& m : methods) out.push_back(&m);
    return out;
  }

  std::ostringstream& out() { return o_; }

 private:
  Descriptions* d_;
  std::ostringstream o_;
};

// "docs/reference/flipbook.descriptions" -> "flipbook"
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Beside the page in docs/reference/ (run from the repository's root), named for the plug-in.
std::string DefaultDescriptionsPath(const std::string& plugin) {
  std::string stem = Stem(plugin);
  if (stem.size() > 3 && stem.compare(0, 3, "lib") == 0) stem = stem.substr(3);
  return "docs/reference/" + stem + ".descriptions";
}

}  // namespace

int Markdown(const Options& options) {
  hostsim::Settings settings;
  settings.version = options.hostVersion;
  settings.compiledApplication = !options.ide;
  hostsim::Host host(settings);
  if (!host.load(ResolvePluginPath(options.plugin)) && host.registry().pluginVersion == 0) {
    std::fprintf(stderr, "plughost: %s", host.problemReport().c_str());
    return 2;
  }
  std::string path =
      options.descriptions.empty() ? DefaultDescriptionsPath(options.plugin) : options.descriptions;
  Descriptions d;
  if (!ReadDescriptions(path, &d)) {
    std::fprintf(stderr, "plughost: cannot read the descriptions %s\n", path.c_str());
    return 2;
  }
  for (const std::string& p : host.problems()) d.errors.push_back("the host reports: " + p);

  std::string stem = Stem(path);
  std::string title = stem;
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = char(title[0] - 'a' + 'A');

  const hostsim::Registry& r = host.registry();
  Page page(&d);
  std::ostringstream& o = page.out();
  o << "# " << title << "\n\n"
    << "<!-- Made by `plughost inspect " << stem
    << " --markdown` from what the plug-in registers and from " << stem
    << ".descriptions beside this page; edit that file, then run `./run docs`. -->\n\n"
    << d.take("page") << "\n\n";
  for (const ClassInfo& c : r.classes) page.Class(c);
  for (const ClassInfo& c : r.controls) page.Class(c);
  for (const hostsim::ModuleInfo& m : r.modules) {
    o << "## Module " << Code(m.name) << "\n\n" << d.take(m.name) << "\n\n";
    page.Methods("### Methods", m.name + ".", Page::Pointers(m.methods));
  }
  page.Methods("## Global methods", "", Page::Pointers(r.globalMethods));

  for (const auto& [key, text] : d.text)
    if (!d.used.count(key))
      d.errors.push_back(path + ":" + std::to_string(d.line[key]) + ": " + key +
                         " describes nothing the plug-in registers");
  if (!d.errors.empty()) {
    for (const std::string& e : d.errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  std::string text = o.str();
  while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
    text.pop_back();
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace plughost
