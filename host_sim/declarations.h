// Declarations in the host language, as plug-ins register them:
//   "Name", "Name(a as Integer, byref b as Boolean) as String", any capitalisation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// How a value crosses the plain C call.
enum class ArgKind { Nothing, Integer, Double, Boolean, String, Object, Byref };

struct Parameter {
  std::string name;
  std::string type;  // as written
  bool byref = false;
};

struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::string returnType;  // empty: none
};

// Parses a declaration; nullopt (and a reason) when a host could not take it.
std::optional<Declaration> ParseDeclaration(std::string_view text, std::string* reason = nullptr);

// Lower-cased copy, for the host language's case-blind names.
std::string Lower(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

// The kind a declared type crosses as; Object for any class name; Nothing for "".
ArgKind KindOfType(std::string_view type);
// Types every host knows; class names registered by plug-ins are known as well.
bool IsBuiltinType(std::string_view type);

}  // namespace hostsim
