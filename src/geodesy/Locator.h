#pragma once
#include "ShortText.h"

#include <string>
#include <string_view>

namespace kovrim {

/// Decodes a Maidenhead locator ("JO31", "jo31ab", "KO85ts my club") into the
/// south-west corner of the smallest square it names (no half square added).
///
/// @param text  UTF-8 bytes; only the first 255 bytes are looked at, decoding
///              stops at the first blank (the rest is a description).
/// @param[out] latitude  degrees, [-90, 90)
/// @param[out] longitude degrees, [-180, 180)
/// @return true when every character up to the end or the first blank fits its
///         place. Both outputs are written in every case: on false they hold the
///         sums of the characters accepted before the bad one (JS31 → -90, 0).
///
/// Any prefix of a valid locator decodes, the empty text included (-90, -180).
bool GridToLatLon(std::string_view text, long double& latitude, long double& longitude);

/// The text cut to 255 bytes (at a whole character) with the ASCII letters a..z
/// upper-cased; every other byte (non-ASCII included) is kept as it is.
std::string UpperAscii(std::string_view text);

} // namespace kovrim
