// The resources of one program folder, as parsed and checked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compile_error.h"

namespace rc {

// Integer resource types (the platform's RT_ values) and the named ones.
constexpr unsigned kTypeBitmap = 2;
constexpr unsigned kTypeMenu = 4;
constexpr unsigned kTypeDialog = 5;
constexpr unsigned kTypeAccelerator = 9;
constexpr unsigned kTypeRcdata = 10;  // also the type of the shell's menu-bar records
constexpr unsigned kTypeGroupIcon = 14;
constexpr char16_t kTypeNameGif[] = u"GIF";
constexpr char16_t kTypeNameWave[] = u"WAVE";

struct StringResource {
    unsigned id = 0;
    std::u16string text;
    SourcePosition at;
};

struct MenuItem {
    unsigned flags = 0;  // MF_ values
    unsigned id = 0;
    std::u16string text;
    std::vector<MenuItem> items;
};

struct MenuResource {
    unsigned id = 0;
    std::vector<MenuItem> items;
    SourcePosition at;
};

struct Accelerator {
    uint8_t flags = 0;
    uint16_t key = 0;
    uint16_t command = 0;
};

struct AcceleratorResource {
    unsigned id = 0;
    std::vector<Accelerator> entries;
    SourcePosition at;
};

struct MenuBarButton {
    int image = 0;
    uint8_t state = 0;
    uint8_t style = 0;
    unsigned stringId = 0;
    std::u16string text;
    unsigned command = 0;
    int popup = -1;
    SourcePosition at;
};

struct MenuBarResource {
    unsigned id = 0;
    unsigned menuId = 0;
    std::vector<MenuBarButton> buttons;
    SourcePosition at;
};

// Bytes as they are stored: files (PNG, GIF, WAVE, raw data) and dialog templates.
struct DataResource {
    unsigned typeId = 0;      // 0 when the type has a name
    std::u16string typeName;  // upper case
    unsigned id = 0;
    std::vector<uint8_t> bytes;
    SourcePosition at;
};

struct ResourceSet {
    std::map<unsigned, StringResource> strings;
    std::vector<MenuResource> menus;
    std::vector<AcceleratorResource> accelerators;
    std::vector<MenuBarResource> menuBars;
    std::vector<DataResource> data;
    // Every file read, for the build's dependency list.
    std::vector<std::string> inputs;
};

}  // namespace rc
