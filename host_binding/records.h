// Definition records as the host reads them: arrays of words, one struct per record kind so
// that a plug-in's tables read like the tables they implement. Text and functions go in as
// words through Text() and Fn().
#pragma once

#include <cstddef>

#include "host_abi.h"

namespace hostbinding {

using hostabi::Word;

inline Word Text(const char* text) {
  return reinterpret_cast<Word>(text);
}
template <class F>
inline Word Fn(F* function) {
  return reinterpret_cast<Word>(function);
}
inline constexpr Word kField = hostabi::kFieldAccessor;

struct MethodRecord {
  Word function;
  Word setter;  // 0: none
  Word declaration;
  Word flags;
};

struct PropertyRecord {
  Word group;
  Word name;
  Word type;
  Word flags;
  Word getter;  // kField: the host reads the field at byte offset `parameter`
  Word setter;  // kField: the host writes that field
  Word parameter;
  Word editor;
  Word enumerationCount;
  Word enumerationTable;
};

struct EventRecord {
  Word declaration;
  Word hostWord;  // filled by the host at registration
};

struct ClassRecord {
  Word version;
  Word name;
  Word superclass;
  Word instanceSize;
  Word instanceDataOffset;  // filled by the host
  Word constructor;
  Word destructor;
  Word properties;
  Word propertyCount;
  Word methods;
  Word methodCount;
  Word reserved11to19[9];
  Word flags;
  Word reserved21to22[2];
  Word classMethods;
  Word classMethodCount;
};

struct ControlRecord {
  Word version;
  Word name;
  Word instanceSize;
  Word flags;
  Word toolbarPicture;
  Word toolbarPictureDown;
  Word defaultWidth;
  Word defaultHeight;
  Word properties;
  Word propertyCount;
  Word methods;
  Word methodCount;
  Word events;
  Word eventCount;
  Word behaviour;
  Word instanceDataOffset;  // filled by the host
};

struct ModuleRecord {
  Word version;
  Word name;
  Word methods;
  Word methodCount;
  Word reserved4to7[4];
};

// Control behaviour: entry k of the host's list sits at word k - 1.
struct BehaviourRecord {
  Word entries[16];
};
inline constexpr int kBehaviourConstructor = 1;
inline constexpr int kBehaviourRedraw = 3;
inline constexpr int kBehaviourOpen = 10;
inline constexpr int kBehaviourClose = 11;

static_assert(sizeof(MethodRecord) == 4 * sizeof(Word));
static_assert(sizeof(PropertyRecord) == 10 * sizeof(Word));
static_assert(sizeof(EventRecord) == 2 * sizeof(Word));
static_assert(sizeof(ClassRecord) == 25 * sizeof(Word));
static_assert(offsetof(ClassRecord, flags) == 20 * sizeof(Word));
static_assert(offsetof(ClassRecord, classMethods) == 23 * sizeof(Word));
static_assert(sizeof(ControlRecord) == 16 * sizeof(Word));
static_assert(sizeof(ModuleRecord) == 8 * sizeof(Word));

// The instance data of a host object, at the offset the host wrote into its definition record.
template <class T>
inline T* InstanceData(REALobject object, Word instanceDataOffset) {
  if (object == nullptr) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(object) + instanceDataOffset);
}

}  // namespace hostbinding
