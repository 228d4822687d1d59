#pragma once

#include <QStringView>

// The symbols' coverage (alpha) drawn at build time at the sizes in SymbolMaskSides,
// one byte per pixel, row after row. A first frame finds its symbols here and parses
// no SVG; sizes not in the table are rendered from the SVG as they are asked for.
namespace SymbolMasks {

struct Mask
{
    const char *name;
    int side;
    const unsigned char *alpha;
};

// Written by tools/symbolmasks into the build.
extern const Mask table[];
extern const int tableSize;

// The mask of `name` at `side` × `side` pixels, or nullptr.
const unsigned char *find(QStringView name, int side);
// Whether any size of `name` was drawn ahead.
bool has(QStringView name);

} // namespace SymbolMasks
