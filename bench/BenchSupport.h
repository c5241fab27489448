#pragma once
// Shared set-up for the window benchmarks: a temporary working folder with a home
// locator, a detailed background and generated spot files, all involving home
// (or all but a given share of the rows).

#include "geodesy/GreatCircle.h"
#include "geodesy/Locator.h"
#include "map/DemoMapArt.h"
#include "platform/Boxes.h"
#include "platform/Files.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kovrim::bench {

inline const char* HomeLocator = "JO31LE";

/// A figure of this process from /proc/self/status in kB ("VmHWM:" is the peak
/// resident memory, "VmRSS:" the present one); −1 when it is not there.
inline long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

/// The number after `name` on the command line, or `fallback`.
inline long option(const QStringList& args, const char* name, long fallback)
{
    const int at = args.indexOf(QString::fromLatin1(name));
    return at > 0 ? args.value(at + 1).toLong() : fallback;
}

/// The boxes of a run nobody watches: errors to stderr, messages dropped.
inline void quietBoxes()
{
    platform::setErrorBoxHandler([](const QString& text) { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); });
    platform::setMessageBoxHandler([](const QString&) {});
}

/// Runs this program again with `args` (a child measures its own peak memory),
/// its errors passed on, and returns the words of the line it printed; an empty
/// list when it failed or printed other than `fields` words.
inline QByteArrayList runSelf(const QStringList& args, int fields)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    const QByteArrayList words = child.readAllStandardOutput().trimmed().split(' ');
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && words.size() == fields
               ? words
               : QByteArrayList();
}

/// The middle value (the upper one of an even count).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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

/// A spot log as a home station collects it: a few thousand other stations, each
/// with its own locator and call, some heard (or hearing home) far more often
/// than others, and SNRs from −30 to +20 dB, so that all three line widths occur.
class StationLog {
public:
    explicit StationLog(int stations = 3000, unsigned seed = 7) : rng_(seed)
    {
        long double latMe = 0, lonMe = 0;
        GridToLatLon(HomeLocator, latMe, lonMe);
        std::vector<double> weights;
        for (int k = 0; k < stations; ++k) {
            Station s;
            s.locator = randomLocator(rng_);
            char call[16];
            std::snprintf(call, sizeof call, "Q%dA%c%c%c", k % 10, char('A' + k % 26), char('A' + (k / 26) % 26),
                          char('A' + (k / 676) % 26));
            s.call = call;
            long double lat = 0, lon = 0;
            GridToLatLon(s.locator, lat, lon);
            s.km = long(SolveGreatCircle(latMe, lonMe, lat, lon).distanceKm + 0.5L);
            stations_.push_back(s);
            weights.push_back(1.0 / (k + 1)); // Zipf: the k-th station is heard 1/k as often as the first
        }
        pick_ = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    /// One row in the listing's form, padded to more than 90 characters; with
    /// `involvesHome` home is the transmitter or the receiver, half and half.
    /// The rows fall on the days of May 2024 in turn, or all on `dayOfMay`.
    std::string row(int i, bool involvesHome, int dayOfMay = 0)
    {
        static const char* freqs[] = {"1.838100", "3.570100", "7.040100", "10.140200", "14.097100", "18.106100",
                                      "21.096100", "28.126100"};
        std::uniform_int_distribution<int> snr(-30, 20), band(0, 7), minute(0, 59), hour(0, 23), side(0, 1);
        std::string homeGrid = HomeLocator, homeCall = "Q0HOME";
        Station other;
        if (involvesHome) {
            other = stations_[std::size_t(pick_(rng_))];
        } else {
            other.locator = randomLocator(rng_);
            other.call = "Q9AWAY";
            homeGrid = randomLocator(rng_);
            homeCall = "Q8AWAY";
            other.km = 2000;
        }
        const bool homeTransmits = side(rng_) == 0;
        char row[256];
        std::snprintf(row, sizeof row, "2024-05-%02d %02d:%02d   %-10s %-10s %4d %3d  %-8s +37  5.012  %-10s %-8s %6ld %6d",
                      dayOfMay > 0 ? dayOfMay : 1 + i % 28, hour(rng_), minute(rng_),
                      (homeTransmits ? homeCall : other.call).c_str(),
                      freqs[band(rng_)], snr(rng_), 0, (homeTransmits ? homeGrid : other.locator).c_str(),
                      (homeTransmits ? other.call : homeCall).c_str(), (homeTransmits ? other.locator : homeGrid).c_str(),
                      other.km < 600 ? 600 : other.km, 3852);
        return row;
    }

private:
    struct Station {
        std::string locator;
        std::string call;
        long km = 0;
    };
    std::mt19937 rng_;
    std::vector<Station> stations_;
    std::discrete_distribution<int> pick_;
};

/// Writes `lines` rows of a StationLog; every `homeEvery`-th row involves home.
inline void writeStationSpotFile(const QString& name, int lines, int homeEvery = 1, int stations = 3000)
{
    StationLog log(stations);
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i) {
        f.write(log.row(i, i % homeEvery == 0).c_str());
        f.write("\r\n");
    }
}

/// Writes `lines` rows in which every spot involving home has a station never
/// seen before: a random locator anywhere on earth and a call of its own, SNRs
/// from −30 to +20 dB as in a StationLog; every `homeEvery`-th row involves home.
inline void writeDistinctSpotFile(const QString& name, int lines, int homeEvery = 1, unsigned seed = 11)
{
    static const char* freqs[] = {"1.838100", "3.570100", "7.040100", "10.140200", "14.097100", "18.106100",
                                  "21.096100", "28.126100"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> snr(-30, 20), band(0, 7), minute(0, 59), hour(0, 23), side(0, 1);
    long double latMe = 0, lonMe = 0;
    GridToLatLon(HomeLocator, latMe, lonMe);
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i) {
        const bool involvesHome = i % homeEvery == 0;
        const std::string other = randomLocator(rng);
        const std::string home = involvesHome ? std::string(HomeLocator) : randomLocator(rng);
        long double lat = 0, lon = 0, latH = 0, lonH = 0;
        GridToLatLon(other, lat, lon);
        GridToLatLon(home, latH, lonH);
        const long km = long(SolveGreatCircle(latH, lonH, lat, lon).distanceKm + 0.5L);
        // A call for each row: a digit and four letters counted up from the row.
        char call[16];
        std::snprintf(call, sizeof call, "Q%dD%c%c%c%c", i % 10, char('A' + (i / 10) % 26), char('A' + (i / 260) % 26),
                      char('A' + (i / 6760) % 26), char('A' + (i / 175760) % 26));
        const std::string homeCall = involvesHome ? "Q0HOME" : "Q8AWAY";
        const bool homeTransmits = side(rng) == 0;
        char row[256];
        std::snprintf(row, sizeof row, "2024-05-%02d %02d:%02d   %-10s %-10s %4d %3d  %-8s +37  5.012  %-10s %-8s %6ld %6d",
                      1 + i % 28, hour(rng), minute(rng), homeTransmits ? homeCall.c_str() : call, freqs[band(rng)],
                      snr(rng), 0, (homeTransmits ? home : other).c_str(), homeTransmits ? call : homeCall.c_str(),
                      (homeTransmits ? other : home).c_str(), km < 600 ? 600 : km, 3852);
        f.write(row);
        f.write("\r\n");
    }
}

} // namespace kovrim::bench
