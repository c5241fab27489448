#pragma once
// Shared set-up for the window benchmarks: a temporary working folder with a home
// locator, a detailed background and generated spot files, all involving home.

#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "map/DemoMapArt.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <string>

namespace kovrim::bench {

inline const char* HomeLocator = "JO31LE";

/// Makes the working folder the current directory and fills it.
inline void prepareWorkingFolder(const QTemporaryDir& dir)
{
    QDir::setCurrent(dir.path());
    platform::saveTextList(QStringLiteral("mylocs.txt"), {QString::fromLatin1(HomeLocator)});
    platform::saveTextList(QStringLiteral("morleskentries.txt"), {QStringLiteral("FN20 Q9ZZZ")});
    long double lat = 0, lon = 0;
    GridToLatLon(HomeLocator, lat, lon);
    MakeGraticuleMap(lat, lon, 20000).save(QString::fromLatin1(HomeLocator) + QStringLiteral("20k.png"));
    MakeBlankMapDisc().save(QStringLiteral("leergroßkreis.png"));
    // Nobody is there to press OK.
    platform::setErrorBoxHandler([](const QString& text) { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); });
    platform::setMessageBoxHandler([](const QString& text) { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); });
}

/// A random six-character locator anywhere on earth.
inline std::string randomLocator(std::mt19937& rng)
{
    std::uniform_int_distribution<int> field(0, 17), digit(0, 9), sub(0, 23);
    std::string s;
    s += char('A' + field(rng));
    s += char('A' + field(rng));
    s += char('0' + digit(rng));
    s += char('0' + digit(rng));
    s += char('a' + sub(rng));
    s += char('a' + sub(rng));
    return s;
}

/// One spot row in the listing's form, padded to more than 90 characters. With
/// `involvesHome` half the rows have home as transmitter, half as receiver;
/// without it both stations are elsewhere.
inline std::string spotRow(std::mt19937& rng, int i, bool involvesHome = true)
{
    static const char* freqs[] = {"1.838100", "3.570100", "7.040100", "10.140200", "14.097100", "18.106100",
                                  "21.096100", "28.126100"};
    std::uniform_int_distribution<int> snr(-30, 10), band(0, 7), minute(0, 59), hour(0, 23);
    const std::string other = randomLocator(rng);
    const std::string home = involvesHome ? HomeLocator : randomLocator(rng);
    long double latA = 0, lonA = 0, latB = 0, lonB = 0;
    GridToLatLon(home, latA, lonA);
    GridToLatLon(other, latB, lonB);
    const long km = long(SolveGreatCircle(latA, lonA, latB, lonB).distanceKm + 0.5L);
    const bool homeTransmits = i % 2 == 0;
    char call[16];
    std::snprintf(call, sizeof call, "Q%dA%c%c", i % 10, char('A' + i % 26), char('A' + (i / 26) % 26));
    char row[256];
    std::snprintf(row, sizeof row, "2024-05-%02d %02d:%02d   %-10s %-10s %4d %3d  %-8s +37  5.012  %-10s %-8s %6ld %6d",
                  1 + i % 28, hour(rng), minute(rng), homeTransmits ? "Q0HOME" : call, freqs[band(rng)], snr(rng), 0,
                  homeTransmits ? home.c_str() : other.c_str(), homeTransmits ? call : "Q0HOME",
                  homeTransmits ? other.c_str() : home.c_str(), km < 600 ? 600 : km, 3852);
    return row;
}

/// Writes `lines` rows; every `homeEvery`-th row involves home.
inline void writeSpotFile(const QString& name, int lines, int homeEvery = 1, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i) {
        f.write(spotRow(rng, i, i % homeEvery == 0).c_str());
        f.write("\r\n");
    }
}

} // namespace kovrim::bench
