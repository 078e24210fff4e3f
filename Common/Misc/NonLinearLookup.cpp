/*
 * Fills a 256-entry level taper at compile time from a few breakpoints and finds positions in such
 * a table by binary search. A lookup object holds only a table pointer and its last index, so the
 * table must outlive it. FindIndex relies on ascending entries, which Diagnose can check.
 */
#include "NonLinearLookup.h"

#include "ZKNetTrace.h"

#include <array>

namespace {

struct sBreakpoint
{
    int mPosition;
    int mCode;
};

// The taper's breakpoints; the entries between two of them rise in near-equal
// steps along the straight line joining them (rounded to the nearest code).
constexpr sBreakpoint kTaperBreakpoints[] = {
    {0, 0}, // off
    {1, 7424}, // -99 dB
    {2, 8856}, // -93.406 dB
    {8, 15104}, // -69 dB
    {16, 19968}, // -50 dB
    {31, 22528}, // -40 dB
    {124, 30208}, // -10 dB
    {157, 31488}, // -5 dB
    {196, 32768}, // 0 dB
    {231, 34048}, // +5 dB
    {232, 34167}, // +5.465 dB
    {255, 35328}, // +10 dB
};

constexpr std::array<UWORD, 256> MakeTaper()
{
    std::array<UWORD, 256> table {};
    constexpr int count = int(sizeof(kTaperBreakpoints) / sizeof(kTaperBreakpoints[0]));
    for (int b = 0; b + 1 < count; ++b) {
        const sBreakpoint from = kTaperBreakpoints[b];
        const sBreakpoint to = kTaperBreakpoints[b + 1];
        const int span = to.mPosition - from.mPosition;
        // Both ends are included, so an inner breakpoint is written twice with the same code and
        // the final entry is filled too.
        for (int p = from.mPosition; p <= to.mPosition; ++p) {
            const int rise = (to.mCode - from.mCode) * (p - from.mPosition);
            // Adding half the span rounds to nearest. Position 3 lies between 8856 and 15104 with
            // span 6: (6248 + 3) / 6 = 1041, giving 9897.
            table[std::size_t(p)] = UWORD(from.mCode + (rise + span / 2) / span);
        }
    }
    return table;
}

constexpr std::array<UWORD, 256> kTaper = MakeTaper();

} // namespace

const UWORD *cNonLinearLookup::TaperTable()
{
    return kTaper.data();
}

cNonLinearLookup::cNonLinearLookup(const UWORD *table, UBYTE lastIndex)
    : mTable(table)
    , mLastIndex(lastIndex)
{ }

cNonLinearLookup::cNonLinearLookup(UBYTE lastIndex)
    : cNonLinearLookup(TaperTable(), lastIndex)
{ }

UBYTE cNonLinearLookup::FindIndex(UWORD value) const
{
    unsigned hi = mLastIndex;
    // Past this test the entry at hi is above value, so the search always has an answer between lo
    // and hi.
    if (hi == 0 || mTable[hi] <= value)
        return UBYTE(hi);
    unsigned lo = 0;
    for (;;) {
        const unsigned mid = (lo + hi) / 2;
        if (mTable[mid] == value)
            return UBYTE(mid);
        if (mTable[mid] < value) {
            lo = mid + 1;
        } else {
            // mid stays a candidate, since its entry is above value. With entries 0, 7424, 8856
            // and value 8000, mid 1 moves lo to 2, then mid 2 equals lo and is returned.
            hi = mid;
            if (lo == mid)
                return UBYTE(lo);
        }
    }
}

void cNonLinearLookup::Diagnose() const
{
    for (int i = 1; i <= int(mLastIndex); ++i) {
        if (mTable[i - 1] >= mTable[i])
            ZKNET_ERROR("Index: %d >= %d  --  Value: %d >= %d", i - 1, i, int(mTable[i - 1]),
                        int(mTable[i]));
    }
}
