// The host's GetFolderItem and GetTrueFolderItem global methods, and folder-item paths in a
// chosen encoding.
#include "host_services.h"
#include "value_helpers.h"

namespace hostbinding {
namespace {

// A host global method looked up once for the life of the library: unlike a host service, a
// failed lookup is not repeated.
struct GlobalMethod {
  const char* declaration;
  HostFunction function;
  bool tried;
};

GlobalMethod gGetFolderItem = {"GetFolderItem(path as string, pathMode as integer) as folderitem",
                               nullptr, false};
GlobalMethod gGetTrueFolderItem = {
    "GetTrueFolderItem(path As String, pathMode As Integer) As FolderItem", nullptr, false};

REALobject CallFolderItemMethod(GlobalMethod& method, REALstring path) {
  if (method.function == nullptr) {
    if (method.tried) return nullptr;
    method.function = host::REALLoadGlobalMethod("", method.declaration);
    method.tried = true;
    if (method.function == nullptr) return nullptr;
  }
  using FolderItemMethod = REALobject (*)(REALstring path, int32_t pathMode);
  return reinterpret_cast<FolderItemMethod>(method.function)(path, 0);
}

REALstring PathIn(REALobject folderItem, bool systemEncoding) {
  if (folderItem == nullptr) return nullptr;
  REALstring path = host::REALpathFromFolderItem(folderItem);
  if (path == nullptr) return nullptr;
  const uint32_t encoding = systemEncoding ? host::REALGetFontEncoding("System") : kEncodingUTF16;
  REALstring converted = host::REALConvertString(path, encoding);
  host::REALUnlockString(path);
  return converted;
}

}  // namespace

REALobject CallGetFolderItem(REALstring path) {
  return CallFolderItemMethod(gGetFolderItem, path);
}

REALobject CallGetTrueFolderItem(REALstring path) {
  return CallFolderItemMethod(gGetTrueFolderItem, path);
}

REALstring PathInSystemEncoding(REALobject folderItem) {
  return PathIn(folderItem, true);
}

REALstring PathInUTF16(REALobject folderItem) {
  return PathIn(folderItem, false);
}

}  // namespace hostbinding
