#pragma once
// The colours radio amateurs know the bands by from the spot maps, for the band
// codes the spot database gives (SpotTable's BandCode).

#include <QRgb>
#include <QString>

#include <cstdint>
#include <vector>

namespace kovrim {

/// Bands without a colour of their own are drawn in this grey.
inline constexpr QRgb OtherBandColour = 0xff808080;

/// The band's colour, opaque; OtherBandColour for a band not in the palette.
QRgb BandColour(std::int16_t band);
/// The band's name as hams say it ("20 m", "630 m", "70 cm"); the frequency
/// ("13 MHz") for a code the palette does not know, "?" for none.
QString BandName(std::int16_t band);
/// The band codes a band's name stands for, as hams write it: "20m", "20 m" and
/// "20" (metres), "70cm", "630m", "LF" and "MF" (any case). Several codes for a
/// band the database counts by more than one ("70 cm": 430 and 432); none for a
/// name of no band.
std::vector<std::int16_t> BandCodesOfName(QStringView name);

} // namespace kovrim
