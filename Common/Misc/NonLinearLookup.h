#pragma once

#include "ZKNetTypes.h"

// Maps a code to a position through an ascending table of breakpoints: the
// position is the first index whose entry is not below the code. The table is
// not owned and never changed; it must be strictly ascending (Diagnose reports
// where it is not). A small value class: copies share the table.
class cNonLinearLookup
{
public:
    // The table has lastIndex + 1 entries.
    cNonLinearLookup(const UWORD *table, UBYTE lastIndex);
    // The built-in level taper: position 0 to 255 to signed level code, from 0
    // (no level) through 0x8000 (0 dB) at 196 to 0x8A00 (+10 dB) at 255.
    explicit cNonLinearLookup(UBYTE lastIndex);

    cNonLinearLookup(const cNonLinearLookup &other) = default;
    cNonLinearLookup &operator=(const cNonLinearLookup &other) = default;

    // The index i with table[i - 1] < value <= table[i]; 0 for a value not above
    // table[0]; the last index for a value at or above the last entry.
    UBYTE FindIndex(UWORD value) const;
    // Reports every place where an entry is not above the one before it.
    void Diagnose() const;

    // The built-in taper's 256 entries.
    static const UWORD *TaperTable();

private:
    const UWORD *mTable;
    UBYTE mLastIndex;
};
