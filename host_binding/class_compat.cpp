// Class registration for hosts that cannot take class methods: there each class method becomes
// a global method named "Class_Method".
#include <cstring>

#include "host_services.h"
#include "registration.h"
#include "value_helpers.h"
#include "win32_api.h"

namespace hostbinding {
namespace {

const char* TextAt(Word word) {
  const char* text = reinterpret_cast<const char*>(word);
  return text != nullptr ? text : "";
}

// Registers one class method as a global method. The host keeps the declaration for good, so
// its block is never freed; without a block the method is left out.
void RegisterAsGlobalMethod(MethodRecord& method, const char* className, size_t nameLength) {
  method.setter = 0;
  if (method.declaration == 0) return;
  const char* declaration = TextAt(method.declaration);
  const size_t declarationLength = std::strlen(declaration);
  auto* text = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, nameLength + declarationLength + 4));
  if (text == nullptr) return;
  std::memcpy(text, className, nameLength);
  text[nameLength] = '_';
  std::memcpy(text + nameLength + 1, declaration, declarationLength);  // the zero is there
  method.declaration = Text(text);
  RegisterMethodRecord(&method);
}

}  // namespace

void RegisterClassCompat(ClassRecord* record) {
  if (record == nullptr) return;
  const double version = CachedHostVersion();
  if (!(version < kClassMethodsBelow) || record->classMethods == 0) {
    RegisterClassRecord(record);
    return;
  }
  const char* className = TextAt(record->name);
  const size_t nameLength = std::strlen(className);
  auto* classMethods = reinterpret_cast<MethodRecord*>(record->classMethods);
  const Word count = record->classMethodCount;
  record->classMethods = 0;  // the host must never see them
  record->classMethodCount = 0;
  RegisterClassRecord(record);
  for (Word i = 0; i < count; ++i) RegisterAsGlobalMethod(classMethods[i], className, nameLength);
}

}  // namespace hostbinding
