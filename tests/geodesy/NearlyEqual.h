#pragma once
// The one floating-point comparison of the geodesy tests. Every call names its
// tolerance, so each table says how close each quantity has to come; a NaN never
// passes.

#include "geodesy/MapGeometry.h"

#include <QString>
#include <QtTest>

#include <cmath>
#include <numbers>

Q_DECLARE_METATYPE(kovrim::PixelPoint)

namespace QTest {
template <> inline char* toString(const kovrim::PixelPoint& p)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(p.x).arg(p.y)));
}
} // namespace QTest

namespace kovrim::test {

/// a − b brought into (−π, π]: how far apart two azimuths are, the short way round.
inline long double angleDifference(long double a, long double b)
{
    constexpr long double Pi = std::numbers::pi_v<long double>;
    long double d = std::fmod(a - b, 2 * Pi);
    if (d > Pi)
        d -= 2 * Pi;
    if (d <= -Pi)
        d += 2 * Pi;
    return d;
}

inline bool nearlyEqual(long double actual, long double expected, long double tolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

inline QString nearlyEqualMessage(const char* what, long double actual, long double expected, long double tolerance)
{
    return QStringLiteral("%1 is %2, expected %3 within %4")
        .arg(QLatin1String(what))
        .arg(double(actual), 0, 'g', 17)
        .arg(double(expected), 0, 'g', 17)
        .arg(double(tolerance), 0, 'g', 3);
}

} // namespace kovrim::test

// A macro rather than a function so that a failure reports the caller's line.
#define KOVRIM_COMPARE_NEAR(actual, expected, tolerance)                                                      \
    do {                                                                                                      \
        const long double kovrimActual_ = (actual);                                                           \
        const long double kovrimExpected_ = (expected);                                                       \
        const long double kovrimTolerance_ = (tolerance);                                                     \
        QVERIFY2(::kovrim::test::nearlyEqual(kovrimActual_, kovrimExpected_, kovrimTolerance_),               \
                 qPrintable(::kovrim::test::nearlyEqualMessage(#actual, kovrimActual_, kovrimExpected_,       \
                                                               kovrimTolerance_)));                           \
    } while (false)
