// The locator decoder and the ASCII upper-casing, on any bytes a user may type or
// a file may hold.

#include "FuzzCheck.h"

#include "geodesy/Locator.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

using kovrim::GridToLatLon;
using kovrim::MaxShortText;
using kovrim::UpperAscii;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    long double lat = 12345, lon = 12345;
    const bool accepted = GridToLatLon(text, lat, lon);
    // Both outputs are written in every case, and are sums of bounded steps.
    FUZZ_CHECK(std::isfinite(lat) && std::isfinite(lon));
    FUZZ_CHECK(lat >= -90.0L && lat <= 90.0L);
    FUZZ_CHECK(lon >= -180.0L && lon <= 180.0L);

    // Case-blind: the same bytes with a..z upper-cased decode the same way.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    long double upperLat = 0, upperLon = 0;
    FUZZ_CHECK(GridToLatLon(upper, upperLat, upperLon) == accepted);
    FUZZ_CHECK(upperLat == lat && upperLon == lon);

    // A description after a blank is never looked at.
    if (const std::size_t blank = text.find(' '); blank != std::string_view::npos && blank < MaxShortText) {
        long double headLat = 0, headLon = 0;
        FUZZ_CHECK(GridToLatLon(text.substr(0, blank), headLat, headLon) == accepted);
        FUZZ_CHECK(headLat == lat && headLon == lon);
    }

    const std::string cut = UpperAscii(text);
    FUZZ_CHECK(cut.size() <= MaxShortText && cut.size() <= text.size());
    // A cut only ever drops a whole character, at most three bytes of one.
    FUZZ_CHECK(cut.size() == text.size() || cut.size() + 3 >= MaxShortText);
    FUZZ_CHECK(std::string_view(upper).substr(0, cut.size()) == cut);
    FUZZ_CHECK(UpperAscii(cut) == cut);
    return 0;
}
