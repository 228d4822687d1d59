#include "SymbolMasks.h"

#include <QLatin1StringView>

namespace {

const SymbolMasks::Mask *begin()
{
    return SymbolMasks::table;
}

const SymbolMasks::Mask *end()
{
    return SymbolMasks::table + SymbolMasks::tableSize;
}

} // namespace

const unsigned char *SymbolMasks::find(QStringView name, int side)
{
    // A few hundred entries at most, looked up once per symbol and size: a scan does.
    for (const Mask *mask = begin(); mask != end(); ++mask)
        if (mask->side == side && name == QLatin1StringView(mask->name))
            return mask->alpha;
    return nullptr;
}

bool SymbolMasks::has(QStringView name)
{
    for (const Mask *mask = begin(); mask != end(); ++mask)
        if (name == QLatin1StringView(mask->name))
            return true;
    return false;
}
