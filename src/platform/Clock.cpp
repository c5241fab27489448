/*
 * Turns a moment into the local time record and zone offset that the sun's position is worked out
 * for. readClock returns the fixed reading kept in a function-local static when a test has set
 * one, and otherwise reads the current moment.
 */
#include "Clock.h"

#include <QDate>
#include <QTime>

#include <cstdint>

namespace kovrim::platform {

namespace {
std::optional<ClockReading>& clockOverride()
{
    static std::optional<ClockReading> value;
    return value;
}
} // namespace

ClockReading clockReadingFor(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    ClockReading r;
    r.localTime.year = static_cast<std::uint16_t>(d.year());
    r.localTime.month = static_cast<std::uint16_t>(d.month());
    // QDate numbers Monday 1 to Sunday 7, so % 7 turns Sunday into 0 and leaves Monday to Saturday
    // as 1 to 6.
    r.localTime.dayOfWeek = static_cast<std::uint16_t>(d.dayOfWeek() % 7); // Sunday = 0
    r.localTime.day = static_cast<std::uint16_t>(d.day());
    r.localTime.hour = static_cast<std::uint16_t>(t.hour());
    r.localTime.minute = static_cast<std::uint16_t>(t.minute());
    r.localTime.second = static_cast<std::uint16_t>(t.second());
    r.localTime.millisecond = static_cast<std::uint16_t>(t.msec());
    // offsetFromUtc is local − UTC in seconds (+7200 in CEST); the offset wanted is UTC − local.
    r.zoneOffsetMinutes = -local.offsetFromUtc() / 60;
    return r;
}

ClockReading readClock()
{
    if (clockOverride())
        return *clockOverride();
    return clockReadingFor(QDateTime::currentDateTime());
}

// Passing std::nullopt goes back to the real clock.
void setClockOverride(std::optional<ClockReading> reading) { clockOverride() = reading; }

} // namespace kovrim::platform
