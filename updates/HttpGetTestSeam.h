#pragma once

// For tests only: never included by product code other than its definition.
#include <string>

namespace velmorandi::platform::testing {

// Verifies servers against this PEM file of authorities instead of the system's
// bundle; an empty path restores the system's. Verification stays on.
void trustAuthoritiesFrom(const std::string& pemFile);

} // namespace velmorandi::platform::testing
