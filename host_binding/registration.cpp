#include "registration.h"

#include "host_services.h"
#include "value_helpers.h"
#include "win32_api.h"

namespace hostbinding {
namespace {

// Replaces a table of 4-word method records with a never-freed copy of their first 3 words.
// False when the host needs the copy and there is no room for it: the host would read the
// 4-word records as 3-word ones, so the record is better left unregistered, as a class method
// without room for its declaration is.
bool UseThreeWordMethods(Word& table, Word count) {
  if (CachedHostVersion() >= kThreeWordMethodsBelow || table == 0 || count == 0) return true;
  // The host keeps the copy for the life of the process; it is never freed.
  auto* copy = static_cast<Word*>(GlobalAlloc(GMEM_ZEROINIT, count * 3 * sizeof(Word)));
  if (copy == nullptr) return false;
  const auto* methods = reinterpret_cast<const MethodRecord*>(table);
  for (Word i = 0; i < count; ++i) {
    copy[i * 3 + 0] = methods[i].function;
    copy[i * 3 + 1] = methods[i].setter;
    copy[i * 3 + 2] = methods[i].declaration;
  }
  table = reinterpret_cast<Word>(copy);
  return true;
}

}  // namespace

void RegisterClassRecord(ClassRecord* record) {
  if (!UseThreeWordMethods(record->methods, record->methodCount)) return;
  host::PluginRegisterClass(reinterpret_cast<Word*>(record));
}

void RegisterControlRecord(ControlRecord* record) {
  if (!UseThreeWordMethods(record->methods, record->methodCount)) return;
  host::PluginRegisterControl(reinterpret_cast<Word*>(record));
}

void RegisterModuleRecord(ModuleRecord* record) {
  if (!UseThreeWordMethods(record->methods, record->methodCount)) return;
  host::PluginRegisterModule(reinterpret_cast<Word*>(record));
}

void RegisterMethodRecord(MethodRecord* record) {
  host::PluginRegisterMethod(reinterpret_cast<Word*>(record));
}

}  // namespace hostbinding
