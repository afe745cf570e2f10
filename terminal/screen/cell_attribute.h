// The attribute of one screen cell: colours, rendition bits and character set, five bytes.
#pragma once

#include <cstdint>
#include <cstring>

// colorFlags
constexpr uint8_t COLOR_FG_SET = 0x01;     // foreground is valid
constexpr uint8_t COLOR_BG_SET = 0x02;     // background is valid
constexpr uint8_t COLOR_FREE_SLOT = 0x80;  // marks an unused entry of a line's attribute table

// attributes
constexpr uint8_t ATTR_BOLD = 0x01;
constexpr uint8_t ATTR_DIM = 0x02;
constexpr uint8_t ATTR_UNDERLINE = 0x04;
constexpr uint8_t ATTR_BLINK = 0x08;
constexpr uint8_t ATTR_REVERSE = 0x10;
constexpr uint8_t ATTR_HIDDEN = 0x20;

// charset (also the values of the G0/G1 designations)
constexpr uint8_t CHARSET_NONE = 0;
constexpr uint8_t CHARSET_US_ASCII = 1;
constexpr uint8_t CHARSET_UNITED_KINGDOM = 2;
constexpr uint8_t CHARSET_DEC_GRAPHICS = 3;
constexpr uint8_t CHARSET_ALTERNATE_ROM = 4;
constexpr uint8_t CHARSET_ALTERNATE_GRAPHICS = 5;
constexpr uint8_t CHARSET_VT52_GRAPHICS = 6;

// Index of the default attribute in a cell's attribute byte: never stored in a table.
constexpr uint8_t DEFAULT_ATTRIBUTE_INDEX = 255;
// A line's table holds at most this many entries; further attributes fall back to the default.
constexpr int ATTRIBUTE_TABLE_LIMIT = 255;

struct IDvCellAttribute {
    uint8_t colorFlags = 0;
    uint8_t attributes = 0;
    uint8_t foreground = 0;  // colour index 0-15
    uint8_t background = 0;  // colour index 0-15
    uint8_t charset = 0;

    bool IsDefault() const { return (colorFlags | attributes | foreground | background | charset) == 0; }
    bool operator==(const IDvCellAttribute& other) const { return std::memcmp(this, &other, 5) == 0; }
};
static_assert(sizeof(IDvCellAttribute) == 5);
