// The AVX2 forms of the row operations.
#include "cpu_features.h"
#include "pixel_rows.h"

namespace flipbook::pixels {

const RowOperations* WideRows() {
  return nullptr;
}

}  // namespace flipbook::pixels
