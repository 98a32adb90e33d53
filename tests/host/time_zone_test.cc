// Pinning the local time zone: only an unset TZ changes, and local times
// convert as they did before.
#include "host/time_zone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace sectex::host {
namespace {

// TZ as it was before the test, put back after it.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char *zone = std::getenv("TZ")) saved_ = zone;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void SetZone(const std::optional<std::string> &zone) {
    if (zone) {
      setenv("TZ", zone->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static std::optional<std::string> Zone() {
    const char *zone = std::getenv("TZ");
    return zone ? std::optional<std::string>(zone) : std::nullopt;
  }
  // Local times in winter and in summer, where a zone with daylight saving differs.
  static std::pair<time_t, time_t> LocalTimes() {
    std::tm winter{};
    winter.tm_year = 124;
    winter.tm_mon = 0;
    winter.tm_mday = 15;
    winter.tm_hour = 12;
    winter.tm_isdst = -1;
    std::tm summer = winter;
    summer.tm_mon = 6;
    return {std::mktime(&winter), std::mktime(&summer)};
  }

  std::optional<std::string> saved_;
};

TEST_F(TimeZoneTest, OnlyAnUnsetZoneIsPinned) {
  const bool haveZoneFile = access("/etc/localtime", R_OK) == 0;
  struct Case {
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {std::nullopt, haveZoneFile ? std::optional<std::string>(":/etc/localtime") : std::nullopt},
      {"", ""},  // the C library reads an empty TZ as UTC
      {"UTC", "UTC"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"},
  };
  for (const Case &c : cases) {
    SetZone(c.before);
    PinLocalTimeZone();
    EXPECT_EQ(Zone(), c.after) << "TZ before: " << c.before.value_or("(unset)");
  }
}

TEST_F(TimeZoneTest, LocalTimesConvertAsWithoutTheSetting) {
  SetZone(std::nullopt);
  const auto unset = LocalTimes();
  PinLocalTimeZone();
  EXPECT_EQ(LocalTimes(), unset);
}

}  // namespace
}  // namespace sectex::host
