// The program and its version, as --version prints it and recordings name it (KALDREON_VERSION
// comes from the build: project()'s version).
#pragma once

#include <string_view>

namespace kal {

inline constexpr std::string_view kProgramVersion = "kaldreon " KALDREON_VERSION;

}  // namespace kal
