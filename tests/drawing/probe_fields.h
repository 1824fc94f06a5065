// What ProbeBitmapField and ProbeTargetField of the drawing probe report, by number.
#pragma once

namespace probe {

enum Field {
  kWidth = 0,
  kHeight = 1,
  kDepth = 2,
  kHasMask = 3,
  kHasDib = 4,
  kHasMaskBitmap = 5,
  kLeft = 6,
  kTop = 7,
};

}  // namespace probe
