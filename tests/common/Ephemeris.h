#pragma once
// The sun's altitude from an independent ephemeris, PyEphem (Debian's
// python3-ephem, full VSOP87 theory), for tests of our solar position: run as a
// script under Debian's interpreter, where the package installs the module (a
// python3 earlier on PATH, in a virtual environment say, need not see it).
// No pressure, so no refraction: the geometric altitude as seen from the ground
// at sea level.

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>
#include <vector>

namespace kovrim::test {

struct EphemerisAltitudes {
    QString error;         ///< empty when every altitude was read
    std::vector<double> degrees; ///< for each moment, for each place, in that order
};

/// The sun's altitude at each place (latitude, longitude in degrees) for each
/// moment (Unix seconds, UTC).
inline EphemerisAltitudes SunAltitudesFromEphemeris(const std::vector<std::pair<double, double>>& places,
                                                    const std::vector<double>& moments)
{
    EphemerisAltitudes result;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        result.error = QStringLiteral("python3 is not installed (/usr/bin/python3): run scripts/install-deps.sh");
        return result;
    }
    // PyEphem counts days from 1899-12-31 12:00 UT, 25567.5 days before 1970.
    QByteArray script = "import ephem, math\n"
                        "o = ephem.Observer()\n"
                        "o.pressure = 0\n"
                        "o.elevation = 0\n"
                        "places = [";
    for (const auto& [lat, lon] : places)
        script += "(" + QByteArray::number(lat, 'g', 17) + "," + QByteArray::number(lon, 'g', 17) + "),";
    script += "]\nmoments = [";
    for (double m : moments)
        script += QByteArray::number(m, 'f', 6) + ",";
    script += "]\n"
              "for u in moments:\n"
              "    o.date = ephem.Date(u / 86400.0 + 25567.5)\n"
              "    for lat, lon in places:\n"
              "        o.lat = math.radians(lat)\n"
              "        o.lon = math.radians(lon)\n"
              "        print(repr(math.degrees(ephem.Sun(o).alt)))\n";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!process.waitForFinished(120000)) {
        result.error = QStringLiteral("python3 did not finish");
        return result;
    }
    const QByteArray errors = process.readAllStandardError();
    if (errors.contains("No module named 'ephem'")) {
        result.error = QStringLiteral("python3-ephem is not installed: run scripts/install-deps.sh");
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QString::fromUtf8(errors);
        return result;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    if (std::size_t(lines.size()) != places.size() * moments.size()) {
        result.error = QStringLiteral("the ephemeris gave %1 altitudes, not %2").arg(lines.size()).arg(places.size() * moments.size());
        return result;
    }
    for (const QByteArray& line : lines) {
        bool ok = false;
        result.degrees.push_back(line.toDouble(&ok));
        if (!ok) {
            result.error = QStringLiteral("the ephemeris wrote %1").arg(QString::fromUtf8(line));
            result.degrees.clear();
            return result;
        }
    }
    return result;
}

} // namespace kovrim::test
