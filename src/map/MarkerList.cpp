#include "MarkerList.h"

#include <algorithm>

namespace kovrim {

QByteArray MarkerList::MarkerKey(const QString& label)
{
    // Only the start of the label is converted: fifteen UTF-16 units already give
    // fifteen or more UTF-8 bytes, so a pair cut at the sixteenth cannot reach byte 8.
    QByteArray key = QStringView(label).left(16).toUtf8().left(8);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return key;
}

MarkerList::StationKey MarkerList::stationKey(const QString& label)
{
    StationKey key;
    const qsizetype n = std::min<qsizetype>(label.size(), 8);
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = label.at(i).unicode() < 0x80;
    if (ascii) {
        // Eight ASCII characters are the first eight UTF-8 bytes.
        for (qsizetype i = 0; i < n; ++i) {
            char16_t c = label.at(i).unicode();
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
            key.bytes |= std::uint64_t(c) << (8 * i);
        }
        key.length = std::uint8_t(n);
        return key;
    }
    const QByteArray bytes = MarkerKey(label);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        key.bytes |= std::uint64_t(std::uint8_t(bytes[i])) << (8 * i);
    key.length = std::uint8_t(bytes.size());
    return key;
}

void MarkerList::append(Marker marker, StationKey key, Chain& chain)
{
    const auto index = static_cast<std::uint32_t>(slots_.size());
    Slot slot;
    slot.marker = std::move(marker);
    slot.key = key;
    slot.older = chain.newest;
    if (chain.newest != None)
        slots_[chain.newest].newer = index;
    else
        chain.oldest = index;
    chain.newest = index;
    slots_.push_back(std::move(slot));
    ++alive_;
}

void MarkerList::CreateMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label)
{
    const StationKey key = stationKey(label);
    Chain& chain = byPlace_[PlaceKey{key, x - halfSize, y - halfSize}];
    append(Marker{x - halfSize, y - halfSize, 2 * halfSize, color, label}, key, chain);
}

void MarkerList::PlaceMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label)
{
    const StationKey key = stationKey(label);
    const PlaceKey place{key, x - halfSize, y - halfSize};
    auto it = byPlace_.find(place);
    if (it == byPlace_.end()) {
        it = byPlace_.insert(place, Chain{});
    } else {
        // The chain stays: the new marker joins it at once.
        const std::uint32_t oldest = it->oldest;
        unlink(*it, oldest);
        kill(oldest);
    }
    append(Marker{x - halfSize, y - halfSize, 2 * halfSize, color, label}, key, *it);
    compactIfSparse();
}

void MarkerList::ClearMarkers()
{
    if (!slots_.empty())
        ++removals_;
    slots_.clear();
    byPlace_.clear();
    alive_ = 0;
}

bool MarkerList::DeleteLastMarker()
{
    while (!slots_.empty() && !slots_.back().alive)
        slots_.pop_back();
    if (slots_.empty())
        return false;
    removeSlot(static_cast<std::uint32_t>(slots_.size() - 1));
    slots_.pop_back();
    return true;
}

std::vector<Marker> MarkerList::markers() const
{
    std::vector<Marker> result;
    result.reserve(alive_);
    forEach([&](const Marker& m) { result.push_back(m); });
    return result;
}

const Marker* MarkerList::markerAt(QPoint p) const
{
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        const Marker& m = it->marker;
        if (it->alive && p.x() >= m.left && p.x() < m.left + m.size && p.y() >= m.top && p.y() < m.top + m.size)
            return &m;
    }
    return nullptr;
}

void MarkerList::unlink(Chain& chain, std::uint32_t index)
{
    Slot& slot = slots_[index];
    if (slot.older != None)
        slots_[slot.older].newer = slot.newer;
    else
        chain.oldest = slot.newer;
    if (slot.newer != None)
        slots_[slot.newer].older = slot.older;
    else
        chain.newest = slot.older;
    slot.older = slot.newer = None;
}

void MarkerList::kill(std::uint32_t index)
{
    Slot& slot = slots_[index];
    slot.alive = false;
    slot.marker.hint = QString();
    --alive_;
    ++removals_;
}

void MarkerList::removeSlot(std::uint32_t index)
{
    const auto it = byPlace_.find(placeOf(slots_[index]));
    if (it != byPlace_.end()) {
        unlink(*it, index);
        if (it->oldest == None)
            byPlace_.erase(it);
    }
    kill(index);
}

void MarkerList::compactIfSparse()
{
    const std::size_t dead = slots_.size() - alive_;
    if (dead < 4096 || dead < alive_)
        return;
    std::vector<Slot> kept;
    kept.reserve(std::max<std::size_t>(alive_ * 2, 4096));
    byPlace_.clear();
    byPlace_.reserve(qsizetype(alive_));
    slots_.swap(kept);
    for (Slot& s : kept)
        if (s.alive) {
            Chain& chain = byPlace_[placeOf(s)];
            append(std::move(s.marker), s.key, chain);
        }
    alive_ = slots_.size();
    ++removals_; // slot numbers changed
}

} // namespace kovrim
