// The only diagnostics the drawing layer writes, with OutputDebugStringA, exactly as tools that
// watch debug output expect them (the first two without a line end).
#pragma once

namespace flipbook {

inline constexpr const char kSrcDCIsNil[] = "srcDC is nil";
inline constexpr const char kDestDCIsNil[] = "destDC is nil";
inline constexpr const char kNewTilePicIsNil[] = "new sTilePic is nil\n";
inline constexpr const char kGIsNil[] = "g is nil\n";
inline constexpr const char kSelfDCIsNil[] = "selfDC is nil\n";

}  // namespace flipbook
