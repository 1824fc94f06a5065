// PNG files written without a compression library, for the builds that have none (Windows).
#pragma once

#include <string>

#include "host_sim.h"

namespace plughost {

// The picture as an 8-bit RGB PNG, its pixel data in deflate's stored (uncompressed) blocks,
// which every reader takes. False when the file cannot be written.
bool WriteStoredPng(const std::string& path, const hostsim::WindowImage& image);

}  // namespace plughost
