/*
 * Parses declarations such as "Name(byref a as Integer, b as String) as Double" into a name,
 * parameters and a result type, and compares names without regard to case. ParseDeclaration moves
 * a Cursor from left to right, and the Cursor's steps skip leading blanks themselves, so the
 * grammar code need not. KindOfType maps type names to argument kinds, which the parser uses to
 * restrict byref parameters.
 */
#include "declarations.h"

#include <cctype>

namespace hostsim {
namespace {

bool IsIdentStart(char c) {
  // The cast matters: a negative char passed to isalpha is undefined behaviour.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

struct Cursor {
  std::string_view text;
  size_t at = 0;
  void skipSpace() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  bool done() {
    skipSpace();
    return at >= text.size();
  }
  bool take(char c) {
    skipSpace();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Returns an empty string, with only blanks consumed, when no identifier starts here; callers
  // treat that as a missing part.
  std::string ident() {
    skipSpace();
    size_t start = at;
    if (at < text.size() && IsIdentStart(text[at])) {
      ++at;
      while (at < text.size() && IsIdentChar(text[at])) ++at;
    }
    return std::string(text.substr(start, at - start));
  }
  // A keyword followed by a space; leaves the cursor alone otherwise.
  bool keyword(std::string_view word) {
    skipSpace();
    size_t save = at;
    // Reading a whole identifier keeps a name such as "asset" from matching "as".
    std::string got = ident();
    if (SameName(got, word)) return true;
    at = save;
    return false;
  }
};

const char* const kBuiltinTypes[] = {"integer", "double",  "single",   "boolean",    "string",
                                     "color",   "picture", "graphics", "folderitem", "memoryblock",
                                     "object",  "variant", "ptr"};

}  // namespace

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  // Asked for every registered method on every call: compared in place, without copies.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsBuiltinType(std::string_view type) {
  std::string t = Lower(type);
  for (const char* b : kBuiltinTypes)
    if (t == b) return true;
  return false;
}

// An empty type, as for a method without a result, is Nothing. A name not listed here counts as an
// object, so class names need no entry.
ArgKind KindOfType(std::string_view type) {
  std::string t = Lower(type);
  if (t.empty()) return ArgKind::Nothing;
  if (t == "integer" || t == "color") return ArgKind::Integer;
  if (t == "double") return ArgKind::Double;
  if (t == "boolean") return ArgKind::Boolean;
  if (t == "string") return ArgKind::String;
  return ArgKind::Object;
}

std::optional<Declaration> ParseDeclaration(std::string_view text, std::string* reason) {
  auto fail = [&](std::string why) -> std::optional<Declaration> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  Cursor c{text};
  Declaration d;
  d.name = c.ident();
  if (d.name.empty()) return fail("no name");
  if (c.take('(')) {
    // An empty list is accepted only here. After a comma a parameter must follow, so "F(a as
    // Integer,)" fails with "parameter 2 has no name".
    if (!c.take(')')) {
      for (;;) {
        Parameter p;
        if (c.keyword("byref"))
          p.byref = true;
        else
          c.keyword("byval");
        p.name = c.ident();
        if (p.name.empty())
          return fail("parameter " + std::to_string(d.parameters.size() + 1) + " has no name");
        if (!c.keyword("as")) return fail("parameter " + p.name + " has no type");
        p.type = c.ident();
        if (p.type.empty()) return fail("parameter " + p.name + " has no type");
        // callDynamic passes byref arguments as int32_t slots, which can hold only these two
        // kinds.
        if (p.byref && KindOfType(p.type) != ArgKind::Integer &&
            KindOfType(p.type) != ArgKind::Boolean)
          return fail("byref parameter " + p.name + " must be Integer or Boolean");
        d.parameters.push_back(std::move(p));
        if (c.take(',')) continue;
        if (c.take(')')) break;
        return fail("expected ',' or ')' after parameter " + d.parameters.back().name);
      }
    }
  }
  if (c.keyword("as")) {
    d.returnType = c.ident();
    if (d.returnType.empty()) return fail("no result type after 'as'");
  }
  // done has already skipped blanks, so the one-based column points at the offending character:
  // "Foo )" reports column 5.
  if (!c.done()) return fail("unexpected text at column " + std::to_string(c.at + 1));
  return d;
}

}  // namespace hostsim
