#include "host/time_zone.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace sectex::host {

void PinLocalTimeZone() {
  // The C library's own default zone file, and TZ's form for a zone file.
  constexpr const char *kZoneFile = "/etc/localtime";
  constexpr const char *kZoneSetting = ":/etc/localtime";
  if (std::getenv("TZ") || access(kZoneFile, R_OK) != 0) return;
  setenv("TZ", kZoneSetting, 0);
  tzset();
}

}  // namespace sectex::host
