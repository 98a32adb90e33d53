// The process's local time zone, loaded once instead of once per conversion
// of a time.
#ifndef SECTEX_HOST_TIME_ZONE_H
#define SECTEX_HOST_TIME_ZONE_H

namespace sectex::host {

// Without TZ, the C library looks at /etc/localtime again, under a lock that
// every thread shares, each time it converts a local time; opening a zip
// converts the time of every entry. With many documents converting at once
// that lock sets the pace. When TZ is unset and /etc/localtime exists, this
// names that file in TZ, which means the same zone, and loads it once.
// Call it before any thread starts: it changes the environment.
void PinLocalTimeZone();

}  // namespace sectex::host

#endif
