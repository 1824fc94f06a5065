// The conventions that the plug-ins and every host (the real one, host_sim) agree on: words,
// strings, rectangles, encodings and the list of host services with their signatures.
#pragma once

#include <cstdint>

namespace hostabi {

// A word of a definition record: 32 bits on the real target, pointer-sized everywhere.
using Word = uintptr_t;

// Standard accessor marker in a property record's getter or setter word.
inline constexpr Word kFieldAccessor = ~Word{0};

// Version word that opens every definition record.
inline constexpr Word kRecordVersion = 9;

// A host string. The host may keep more behind these four words. Plug-ins read and write only
// the buffer and the byte count; the first and third words are the host's own, and a string's
// encoding is learnt and changed only through the host's services.
struct StringRecord {
  Word refCount;
  Word buffer;  // unsigned char*: byte 0 the count's low byte, text from byte 1, two zeros
  Word hostPrivate;
  Word byteCount;  // the true length
};

// Host encoding values.
inline constexpr uint32_t kEncodingUTF16 = 0x100;
inline constexpr uint32_t kEncodingUTF8 = 0x08000100;
inline constexpr uint32_t kEncodingWindowsLatin1 = 0x500;

// The host's rectangle: top, left, bottom, right.
struct HostRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// What "lockPictureDescription" tells of a picture: 32-bit words, the third and fourth of which
// are its width and height in pixels.
struct PictureDescription {
  uint32_t format;  // the host's own
  uint32_t depth;
  uint32_t width;
  uint32_t height;
  uint32_t reserved[4];
};

// A device context (a Win32 HDC) as it crosses the host ABI.
using HostContext = void*;

}  // namespace hostabi

// Opaque handles as the host hands them out.
using REALstring = hostabi::StringRecord*;
typedef struct HostObjectTag* REALobject;
typedef void (*HostFunction)();
typedef HostFunction (*HostResolver)(const char* serviceName);

// Every host service the plug-ins reach, once: X(result, name, (parameters), (argument names)).
// The plug-ins' service cache and host_sim's service table are both generated from this list.
#define HOST_SERVICES(X)                                                                         \
  X(void, RegisterPluginVersion, (int32_t version), (version))                                   \
  X(void, PluginRegisterClass, (hostabi::Word * record), (record))                               \
  X(void, PluginRegisterControl, (hostabi::Word * record), (record))                             \
  X(void, PluginRegisterModule, (hostabi::Word * record), (record))                              \
  X(void, PluginRegisterMethod, (hostabi::Word * record), (record))                              \
  X(double, REALGetRBVersion, (), ())                                                            \
  X(int32_t, REALinRuntime, (), ())                                                              \
  X(void, REALLockObject, (REALobject object), (object))                                         \
  X(void, REALUnlockObject, (REALobject object), (object))                                       \
  X(REALobject, PluginNewInstance, (const char* className), (className))                         \
  X(HostFunction, REALLoadObjectMethod, (REALobject object, const char* declaration),            \
    (object, declaration))                                                                       \
  X(HostFunction, REALLoadGlobalMethod, (const char* moduleName, const char* declaration),       \
    (moduleName, declaration))                                                                   \
  X(int32_t, REALSetPropValueInt, (REALobject object, const char* name, int32_t value),          \
    (object, name, value))                                                                       \
  X(HostFunction, GetEventInstance, (REALobject object, hostabi::Word eventWord),                \
    (object, eventWord))                                                                         \
  X(REALstring, REALBuildString, (const void* bytes, int32_t byteCount), (bytes, byteCount))     \
  X(void, REALLockString, (REALstring string), (string))                                         \
  X(void, REALUnlockString, (REALstring string), (string))                                       \
  X(void, REALSetStringEncoding, (REALstring string, uint32_t encoding), (string, encoding))     \
  X(REALstring, REALConvertString, (REALstring string, uint32_t encoding), (string, encoding))   \
  X(uint32_t, REALGetFontEncoding, (const char* fontName), (fontName))                           \
  X(REALobject, FolderItemFromPath, (REALstring path), (path))                                   \
  X(REALstring, REALpathFromFolderItem, (REALobject folderItem), (folderItem))                   \
  X(void, GetControlBounds, (REALobject control, hostabi::HostRect * bounds), (control, bounds)) \
  X(int32_t, GetControlVisible, (REALobject control), (control))                                 \
  X(int32_t, GetTabPanelVisible, (REALobject control), (control))                                \
  X(void, ctlPosSetter, (REALobject control, int32_t which, int32_t value),                      \
    (control, which, value))                                                                     \
  X(REALobject, newPicture, (int32_t width, int32_t height, int32_t depth),                      \
    (width, height, depth))                                                                      \
  X(void, lockPictureDescription, (REALobject picture, hostabi::PictureDescription * out),       \
    (picture, out))                                                                              \
  X(void, unlockPictureDescription, (REALobject picture), (picture))                             \
  X(void, drawPicturePrimitive,                                                                  \
    (hostabi::HostContext context, REALobject picture, const hostabi::HostRect* rect,            \
     int32_t flags),                                                                             \
    (context, picture, rect, flags))                                                             \
  X(REALobject, pluginPictureGraphicsGetter, (REALobject picture), (picture))                    \
  X(hostabi::HostContext, REALGraphicsDC, (REALobject graphics), (graphics))                     \
  X(REALobject, REALGetControlGraphics, (REALobject control), (control))

// The one symbol every plug-in exports.
#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
