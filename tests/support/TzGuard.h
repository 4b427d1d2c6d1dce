#pragma once

#include "EnvGuard.h"

#include <ctime>

namespace testing_support {

// Pins TZ for the life of the guard and restores the previous value afterwards; the C library reads the
// zone's rules again at each change.
class TzGuard {
  public:
    explicit TzGuard(const char* zone) : m_tz("TZ", zone) { tzset(); }
    ~TzGuard() { tzset(); }
    TzGuard(const TzGuard&) = delete;
    TzGuard& operator=(const TzGuard&) = delete;

  private:
    EnvGuard m_tz;
};

} // namespace testing_support
