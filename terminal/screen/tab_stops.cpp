/*
 * Keeps the explicit tab stops as a sorted vector of 16-bit columns, so lookup, insertion and
 * removal find their place by binary search.
 */
#include "terminal/screen/tab_stops.h"

#include <algorithm>
#include <cstddef>

int32_t IDvTabStops::Next(int32_t c) const {
    int32_t next;
    auto it = std::upper_bound(stops.begin(), stops.end(), c, [](int32_t v, uint16_t s) { return v < s; });
    if (it != stops.end()) {
        next = *it;
    } else {
        next = (c / interval + 1) * interval;
    }
    // With limit 80, c = 75 gives 80, which is cut to 79; c = 79 stays at 79, so the result can
    // equal c.
    if (limit >= 0 && next >= limit) next = c >= limit - 1 ? c : limit - 1;
    return next;
}

void IDvTabStops::Set(int32_t column) {
    // Tested before the cast to uint16_t, which would turn 65536 into column 0.
    if (column < 0 || column > 0xFFFF) return;
    size_t at = size_t(std::lower_bound(stops.begin(), stops.end(), uint16_t(column)) - stops.begin());
    if (at < stops.size() && stops[at] == column) return;
    if (stops.size() == stops.capacity()) stops.reserve(stops.size() + 8);
    stops.insert(stops.begin() + std::ptrdiff_t(at), uint16_t(column));
}

void IDvTabStops::Clear(int32_t column) {
    if (column < 0 || column > 0xFFFF) return;
    auto it = std::lower_bound(stops.begin(), stops.end(), uint16_t(column));
    if (it != stops.end() && *it == column) stops.erase(it);
}

bool IDvTabStops::Has(int32_t column) const {
    return column >= 0 && column <= 0xFFFF &&
           std::binary_search(stops.begin(), stops.end(), uint16_t(column));
}
