// Host strings from wide text and from bytes in a host encoding.
#include <cstdlib>
#include <cstring>

#include "host_services.h"
#include "value_helpers.h"

namespace hostbinding {
namespace {

// The host takes UTF-16 with an odd byte count: the text and the byte after it. That byte is
// handed over from a copy, so the host never reads past what the caller gave. A long text's
// copy comes from malloc, not operator new: even the nothrow new fails by throwing inside the
// runtime, and when memory has run out that throw itself can take the process down.
REALstring BuildUTF16(const unsigned char* bytes, int32_t byteCount) {
  if (byteCount % 2 != 0) return host::REALBuildString(bytes, byteCount);
  const int32_t handed = byteCount + 1;
  unsigned char small[512];
  unsigned char* copy = small;
  if (static_cast<size_t>(handed) > sizeof small) {
    copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(handed)));
    if (copy == nullptr) return nullptr;
  }
  std::memcpy(copy, bytes, byteCount);
  copy[byteCount] = 0;  // the first byte of a terminating zero unit
  REALstring built = host::REALBuildString(copy, handed);
  if (copy != small) std::free(copy);
  return built;
}

}  // namespace

REALstring StringFromUTF16(const uint16_t* text) {
  if (text == nullptr) return nullptr;
  size_t units = 0;
  while (text[units] != 0) {
    if (++units > INT32_MAX / 2) return nullptr;  // no host string is that long
  }
  return StringFromBytes(text, static_cast<int32_t>(units * 2), kEncodingUTF16);
}

REALstring StringFromBytes(const void* bytes, int32_t byteCount, uint32_t encoding) {
  if (bytes == nullptr || byteCount <= 0) return nullptr;
  if (encoding != kEncodingUTF16) {
    REALstring built = host::REALBuildString(bytes, byteCount);
    if (built == nullptr) return nullptr;
    host::REALSetStringEncoding(built, encoding);
    return built;
  }
  REALstring wide = BuildUTF16(static_cast<const unsigned char*>(bytes), byteCount);
  if (wide == nullptr) return nullptr;
  host::REALSetStringEncoding(wide, kEncodingUTF16);
  REALstring converted = host::REALConvertString(wide, kEncodingUTF8);
  host::REALUnlockString(wide);
  return converted;
}

}  // namespace hostbinding
