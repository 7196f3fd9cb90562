/*
 * Formats a duration in seconds as hours, minutes and seconds, after reducing it to clamped whole
 * seconds.
 */
#include "app/base/NSDateTimeDisplayAdditions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace NSDateTimeDisplayAdditions {

namespace {

std::int32_t wholeSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    const double truncated = std::trunc(seconds);
    // Clamped before the cast, because converting a double outside the int32 range is undefined
    // behaviour.
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

} // namespace

QString durationAsHoursMinutesSeconds(double seconds)
{
    const std::int32_t s = wholeSeconds(seconds);
    // For example, 3725.9 gives 3725, shown as "01:02:05".
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace NSDateTimeDisplayAdditions
