#include "Locator.h"

namespace kovrim {

namespace {

// Maps 'a'..'z' onto 'A'..'Z'; leaves every other byte alone.
constexpr char upperAsciiChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

} // namespace

bool GridToLatLon(std::string_view text, long double& latitude, long double& longitude)
{
    if (text.size() > MaxShortText)
        text = text.substr(0, MaxShortText);

    latitude = -90.0L;
    longitude = -180.0L;
    long double lonStep = 20.0L;
    long double latStep = 10.0L;
    char highestLetter = 'R'; // fields are A..R, every later letter pair A..X

    for (std::size_t position = 0; position < text.size(); ++position) {
        const char c = text[position];
        if (c == ' ')
            return true; // the rest is a description
        switch (position % 4) {
        case 0:
        case 1: {
            const char letter = upperAsciiChar(c);
            if (letter < 'A' || letter > highestLetter)
                return false;
            const int value = letter - 'A';
            if (position % 4 == 0) {
                longitude += lonStep * value;
                lonStep /= 10;
            } else {
                latitude += latStep * value;
                latStep /= 10;
                highestLetter = 'X';
            }
            break;
        }
        default: {
            if (c < '0' || c > '9')
                return false;
            const int value = c - '0';
            if (position % 4 == 2) {
                longitude += lonStep * value;
                lonStep /= 24;
            } else {
                latitude += latStep * value;
                latStep /= 24;
            }
            break;
        }
        }
    }
    return true;
}

std::string UpperAscii(std::string_view text)
{
    std::string result(CutWholeCharacters(text, MaxShortText));
    for (char& c : result)
        c = upperAsciiChar(c);
    return result;
}

} // namespace kovrim
