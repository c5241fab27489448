#pragma once
// Land or sea for any latitude and longitude, looked up in a bitmap of square
// cells in plain latitude/longitude (equirectangular) that the land rings are
// filled into once. The map generator asks it for every pixel of the disc, after
// turning the pixel back into a position; that handles the antipode, which fills
// the whole rim of the 20000 km map, like any other point.

#include "WorldData.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kovrim {

class LandMask {
public:
    /// Fills the land of `world` into the box from `southDeg` to `northDeg` and from
    /// `westDeg` eastwards over `spanDeg` (at most 360; 360 covers every longitude),
    /// in cells of `cellDeg` degrees on each side. A cell is land when its centre is,
    /// by the even-odd rule over all land rings, and is not in a lake (even-odd over
    /// the lake rings); ring edges run straight in latitude and longitude, as the
    /// data means them.
    ///
    /// @param cellDeg  > 0; cells of 0.05° cover the whole world in 3.2 MB
    LandMask(const WorldData& world, double southDeg, double northDeg, double westDeg, double spanDeg,
             double cellDeg);

    /// True when the cell holding (latDeg, lonDeg) is land; any longitude is
    /// brought into the box's turn. Outside the box: false (sea).
    bool isLand(double latDeg, double lonDeg) const
    {
        const double row = (latDeg - south_) * perDeg_;
        if (!(row >= 0) || row >= rows_)
            return false;
        double x = lonDeg - west_;
        if (x < 0 || x >= 360)
            x -= 360 * std::floor(x / 360);
        int col = int(x * perDeg_);
        if (col >= colsPerTurn_)
            col -= colsPerTurn_;
        if (col >= cols_)
            return false;
        const std::size_t bit = std::size_t(int(row)) * std::size_t(wordsPerRow_) * 64 + std::size_t(col);
        return (bits_[bit / 64] >> (bit % 64)) & 1;
    }

    int rows() const { return rows_; }
    int cols() const { return cols_; }

private:
    // The cells inside a ring, as spans of a row from one longitude to another,
    // handed to `sink(row, fromDeg, toDeg)`; even-odd over the spans gives the ring.
    struct Span {
        int row;
        double fromDeg, toDeg;
    };
    template <class SpanSink>
    void forEachRingSpan(const WorldData& world, const std::vector<GeoRun>& rings, SpanSink&& sink) const;
    template <class SpanSink>
    void ringSpans(const WorldData& world, const GeoRun& ring, SpanSink& sink) const;
    void toggleSpan(std::uint64_t* line, double fromDeg, double toDeg) const;
    void toggleCells(std::uint64_t* line, int from, int to) const;

    double south_ = 0;
    double west_ = 0;
    double cellDeg_ = 1;
    double perDeg_ = 1;
    int rows_ = 0;
    int cols_ = 0;
    int colsPerTurn_ = 360;
    int wordsPerRow_ = 0;
    std::vector<std::uint64_t> bits_;
};

} // namespace kovrim
