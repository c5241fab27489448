#pragma once
// The local time and time zone the sun's position is worked out for, with a seam
// so tests can fix the moment instead of reading the real clock.

#include "geodesy/SunModel.h"

#include <QDateTime>
#include <QtGlobal>

#include <optional>

namespace kovrim::platform {

struct ClockReading {
    LocalTimeRecord localTime;
    qint32 zoneOffsetMinutes = 0; ///< UTC = local + offset; −120 in central European summer time
};
/// The current local time and zone offset, or the fixed reading a test has set.
ClockReading readClock();
void setClockOverride(std::optional<ClockReading> reading);
/// Builds the record and offset for a given moment in the system's time zone.
ClockReading clockReadingFor(const QDateTime& moment);

} // namespace kovrim::platform
