// The four global string functions and their registration. The byte arithmetic lives in
// cipher.cpp and escape_coding.cpp; this file reads and makes host strings.
#include <cstdint>
#include <limits>

#include "cipher.h"
#include "escape_coding.h"
#include "host_services.h"
#include "records.h"
#include "registration.h"

namespace {

using veilbox::CipherDirection;

// Resolved once at load. Without either service no function can answer a string, so every
// function answers nil rather than call through a missing one.
bool gStringServices = false;

constexpr size_t kMaxStringBytes = static_cast<size_t>(std::numeric_limits<int32_t>::max());

struct Bytes {
  const uint8_t* data;
  size_t count;
};

// A string's bytes, by the count in its fourth word (byte 0 of the buffer holds only its low 8
// bits).
Bytes BytesOf(REALstring s) {
  if (s == nullptr || s->buffer == 0) return {nullptr, 0};
  return {reinterpret_cast<const uint8_t*>(s->buffer) + 1, static_cast<size_t>(s->byteCount)};
}

uint8_t* TextOf(REALstring s) {
  return reinterpret_cast<uint8_t*>(s->buffer) + 1;
}

// A new host string with room for count bytes, or nil when the host cannot make one.
REALstring NewString(size_t count) {
  if (count > kMaxStringBytes) return nullptr;
  REALstring s = host::REALBuildString(nullptr, static_cast<int32_t>(count));
  if (s == nullptr) return nullptr;
  if (s->buffer == 0 || s->byteCount < count) {
    host::REALUnlockString(s);
    return nullptr;
  }
  return s;
}

// Gives a string built at its largest size the length actually written. The text stays followed
// by zeros, as in every host string; the bytes cleared lie inside the room it was built with.
void Shorten(REALstring s, size_t count) {
  const size_t room = s->byteCount;
  uint8_t* text = TextOf(s);
  s->byteCount = count;
  text[-1] = static_cast<uint8_t>(count);
  for (size_t i = count; i < room && i < count + 2; ++i) text[i] = 0;
}

REALstring RunCipher(CipherDirection direction, REALstring data, REALstring password,
                     int32_t offset) {
  if (!gStringServices || data == nullptr) return nullptr;
  const Bytes key = BytesOf(password);
  if (key.count == 0) {
    host::REALLockString(data);
    return data;
  }
  const Bytes text = BytesOf(data);
  REALstring result = NewString(text.count);
  if (result == nullptr) return nullptr;
  if (text.count > 0) {
    veilbox::ApplyCipher(direction, text.data, TextOf(result), text.count, key.data, key.count,
                         offset);
  }
  return result;
}

REALstring Decrypt(REALstring data, REALstring password, int32_t offset) {
  return RunCipher(CipherDirection::Decrypt, data, password, offset);
}

REALstring Encrypt(REALstring data, REALstring password, int32_t offset) {
  return RunCipher(CipherDirection::Encrypt, data, password, offset);
}

REALstring eCryptEncode(REALstring source, int32_t iStart, int32_t iEnd) {
  if (!gStringServices || !veilbox::IsAcceptedRange(iStart, iEnd) || source == nullptr) {
    return nullptr;
  }
  const Bytes text = BytesOf(source);
  // Room for every byte escaped; the host's count is a signed 32-bit value.
  if (text.count > kMaxStringBytes / 2) return nullptr;
  REALstring result = NewString(2 * text.count);
  if (result == nullptr) return nullptr;
  size_t written = 0;
  if (text.count > 0) {
    written = veilbox::EscapeEncode(text.data, text.count, iStart, iEnd, TextOf(result));
  }
  Shorten(result, written);
  return result;
}

REALstring eCryptDecode(REALstring source, int32_t iStart, int32_t iEnd) {
  if (!gStringServices || !veilbox::IsAcceptedRange(iStart, iEnd) || source == nullptr) {
    return nullptr;
  }
  const Bytes text = BytesOf(source);
  REALstring result = NewString(text.count);
  if (result == nullptr) return nullptr;
  size_t written = 0;
  if (text.count > 0) {
    written = veilbox::EscapeDecode(text.data, text.count, iStart, iEnd, TextOf(result));
  }
  Shorten(result, written);
  return result;
}

using hostbinding::Fn;
using hostbinding::MethodRecord;
using hostbinding::Text;

constexpr hostabi::Word kGlobalMethodFlags = 4;

MethodRecord gMethods[] = {
    {Fn(&Decrypt), 0,
     Text("Decrypt(Data as String,Password as String,Offset as Integer) as String"),
     kGlobalMethodFlags},
    {Fn(&Encrypt), 0,
     Text("Encrypt(Data as String,Password as String,Offset as Integer) as String"),
     kGlobalMethodFlags},
    {Fn(&eCryptEncode), 0,
     Text("eCryptEncode(source as String,iStart as Integer,iEnd as Integer) as String"),
     kGlobalMethodFlags},
    {Fn(&eCryptDecode), 0,
     Text("eCryptDecode(source as String,iStart as Integer,iEnd as Integer) as String"),
     kGlobalMethodFlags},
};

}  // namespace

void PluginRegister() {
  const bool build = host::Resolve(host::Service::REALBuildString);
  const bool lock = host::Resolve(host::Service::REALLockString);
  host::Resolve(host::Service::REALUnlockString);
  gStringServices = build && lock;
  for (MethodRecord& record : gMethods) hostbinding::RegisterMethodRecord(&record);
}
