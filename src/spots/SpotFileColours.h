#pragma once
// Each spot file draws in colours of its own, so files can be told apart on the map.

#include "platform/Colours.h"

namespace kovrim {

struct SpotFileColours {
    platform::ColorRef path;   ///< line and end circle
    platform::ColorRef marker; ///< the station marker's fill
};
inline constexpr SpotFileColours File1Colours{0xA00000, 0xFFFF00}; // dark blue, cyan
inline constexpr SpotFileColours File2Colours{0x008000, 0x00FF00}; // green, light green
inline constexpr SpotFileColours File3Colours{0x008080, 0x00FFFF}; // olive, yellow

/// The colours of spot file 1, 2 or 3 (3 for any other number).
constexpr SpotFileColours ColoursOfSpotFile(int number)
{
    return number == 1 ? File1Colours : number == 2 ? File2Colours : File3Colours;
}

} // namespace kovrim
