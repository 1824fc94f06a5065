#include "registration.h"

#include "host_services.h"
#include "value_helpers.h"
#include "win32_api.h"

namespace hostbinding {
namespace {

// Replaces a table of 4-word method records with a never-freed copy of their first 3 words.
void UseThreeWordMethods(Word& table, Word count) {
  if (CachedHostVersion() >= kThreeWordMethodsBelow || table == 0 || count == 0) return;
  // The host keeps the copy for the life of the process; it is never freed.
  auto* copy = static_cast<Word*>(GlobalAlloc(GMEM_ZEROINIT, count * 3 * sizeof(Word)));
  if (copy == nullptr) return;
  const auto* methods = reinterpret_cast<const MethodRecord*>(table);
  for (Word i = 0; i < count; ++i) {
    copy[i * 3 + 0] = methods[i].function;
    copy[i * 3 + 1] = methods[i].setter;
    copy[i * 3 + 2] = methods[i].declaration;
  }
  table = reinterpret_cast<Word>(copy);
}

}  // namespace

void RegisterClassRecord(ClassRecord* record) {
  UseThreeWordMethods(record->methods, record->methodCount);
  host::PluginRegisterClass(reinterpret_cast<Word*>(record));
}

void RegisterControlRecord(ControlRecord* record) {
  UseThreeWordMethods(record->methods, record->methodCount);
  host::PluginRegisterControl(reinterpret_cast<Word*>(record));
}

void RegisterModuleRecord(ModuleRecord* record) {
  UseThreeWordMethods(record->methods, record->methodCount);
  host::PluginRegisterModule(reinterpret_cast<Word*>(record));
}

void RegisterMethodRecord(MethodRecord* record) {
  host::PluginRegisterMethod(reinterpret_cast<Word*>(record));
}

}  // namespace hostbinding
