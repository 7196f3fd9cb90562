#pragma once

#include <QString>

namespace NSDateTimeDisplayAdditions {

// "HH:MM:SS" of the whole seconds of `seconds` (fraction cut off towards zero). Hours are not
// wrapped at 24 and take as many digits as they need. Durations beyond the 32-bit range are
// clamped to it; NaN counts as 0.
[[nodiscard]] QString durationAsHoursMinutesSeconds(double seconds);

} // namespace NSDateTimeDisplayAdditions
