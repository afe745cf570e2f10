// How many screen cells a character takes.
#pragma once

#include <cstdint>

// 0 for U+0000 and for combining and format characters, -1 for the other C0 and C1 controls, 2 for
// East Asian wide and full-width characters, 1 otherwise. The screen passes UTF-16 units one at a
// time, so a surrogate unit counts as 1 and a supplementary character takes one cell per unit.
int CellWidth(uint32_t codePoint);
