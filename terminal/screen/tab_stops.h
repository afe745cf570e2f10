// Tab stops of the terminal area: explicit stops plus the fixed interval stops between them.
#pragma once

#include <cstdint>
#include <vector>

class IDvTabStops {
  public:
    // The next stop after column c: the smallest explicit stop above c, else the next multiple
    // of the interval. A stop at or beyond the limit becomes the last column (c itself when c is
    // already past it).
    int32_t Next(int32_t c) const;
    void Set(int32_t column);
    void Clear(int32_t column);
    void ClearAll() { stops.clear(); }
    bool Has(int32_t column) const;

    std::vector<uint16_t> stops;  // sorted, no duplicates
    int32_t interval = 8;
    int32_t limit = -1;  // the number of columns; -1 before the first layout
};
