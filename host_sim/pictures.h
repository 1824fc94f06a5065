// host_sim's pictures, graphics objects and the window surface of each control, as the
// services and the host's construction reach them. Their pixels: pixel_surfaces.h.
#pragma once

#include <string>

#include "host_sim_impl.h"

namespace hostsim {

// Built-in classes, registered by every host at construction.
void RegisterDrawingClasses(Host& host);
// Lets the host see the BitBlt calls of a loaded plug-in (the Windows build redirects the
// module's import; natively the stand-in reports every call).
void WatchWindowCopies(void* module);
// Makes the copies into a window surface's DC seen.
void WatchWindowDc(void* dc);
// Called for every BitBlt that the host sees, with the destination DC.
void NoteWindowCopy(void* destination, int x, int y, int width, int height);

// The drawing services.
REALobject NewPicture(Host& host, int32_t width, int32_t height, int32_t depth,
                      const std::string& where);
void LockPictureDescription(Host& host, REALobject picture,
                            hostabi::PictureDescription* description);
void UnlockPictureDescription(Host& host, REALobject picture);
void DrawPicturePrimitive(Host& host, hostabi::HostContext context, REALobject picture,
                          const hostabi::HostRect* rect, int32_t flags);
REALobject PictureGraphics(Host& host, REALobject picture, const std::string& where);
hostabi::HostContext GraphicsDC(Host& host, REALobject graphics);
REALobject ControlGraphics(Host& host, REALobject control, const std::string& where);
void ControlBounds(Host& host, REALobject control, hostabi::HostRect* bounds);
void SetControlPosition(Host& host, REALobject control, int32_t which, int32_t value);
// Graphics.ForeColor and Graphics.FillRect, for plug-ins that draw through the host.
bool SetGraphicsProperty(Host& host, REALobject object, const char* name, int32_t value);
HostFunction GraphicsMethod(Host& host, REALobject object, const Declaration& wanted);

}  // namespace hostsim
