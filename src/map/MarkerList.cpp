#include "MarkerList.h"

#include <QHashFunctions>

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

std::size_t MarkerList::PlaceKeyHash::operator()(const PlaceKey& k) const noexcept
{
    return qHashMulti(0, k.key, k.left, k.top);
}

void MarkerList::CreateMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label)
{
    Slot slot;
    slot.marker = Marker{x - halfSize, y - halfSize, 2 * halfSize, color, label};
    slot.key = MarkerKey(label);
    byPlace_[PlaceKey{slot.key, slot.marker.left, slot.marker.top}].push_back(static_cast<std::uint32_t>(slots_.size()));
    slots_.push_back(std::move(slot));
    ++alive_;
}

void MarkerList::PlaceMarker(int x, int y, int halfSize, platform::ColorRef color, const QString& label)
{
    const auto it = byPlace_.find(PlaceKey{MarkerKey(label), x - halfSize, y - halfSize});
    if (it != byPlace_.end() && !it->second.empty())
        removeSlot(it->second.front());
    CreateMarker(x, y, halfSize, color, label);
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
    removeSlot(slots_.size() - 1);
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

void MarkerList::removeSlot(std::size_t index)
{
    Slot& slot = slots_[index];
    const auto it = byPlace_.find(PlaceKey{slot.key, slot.marker.left, slot.marker.top});
    if (it != byPlace_.end()) {
        auto& ids = it->second;
        ids.erase(std::find(ids.begin(), ids.end(), static_cast<std::uint32_t>(index)));
        if (ids.empty())
            byPlace_.erase(it);
    }
    slot.alive = false;
    slot.marker.hint.clear();
    --alive_;
    ++removals_;
}

void MarkerList::compactIfSparse()
{
    const std::size_t dead = slots_.size() - alive_;
    if (dead < 4096 || dead < alive_)
        return;
    std::vector<Slot> kept;
    kept.reserve(alive_);
    byPlace_.clear();
    for (Slot& s : slots_) {
        if (!s.alive)
            continue;
        byPlace_[PlaceKey{s.key, s.marker.left, s.marker.top}].push_back(static_cast<std::uint32_t>(kept.size()));
        kept.push_back(std::move(s));
    }
    slots_ = std::move(kept);
    ++removals_; // slot numbers changed
}

} // namespace kovrim
