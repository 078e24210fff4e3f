/*
 * Maps 16-bit codes to engineering values through exponentials, and back through the matching
 * logarithms. The floating-point encoders first turn away inputs that have no logarithm, then hand
 * the scaled result to ClampToCode, which truncates instead of rounding. The level pair works in
 * integers and shifts by 0x8000.
 */
#include "ZKNetValueConversions.h"

#include "ZKNetTrace.h"

#include <cmath>

namespace {

constexpr double kLinearCodesPerDecade = 21504.0;
constexpr double kFrequencyCodesPerOctave = 4608.0;
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kTimeDecadesPerCode = 0.0001678466796875; // 11/65536
constexpr double kTimeUnit = 0.000001; // one microsecond

// A code from an unbounded value: truncated toward zero, clamped to the code
// range; NaN gives 0.
UWORD ClampToCode(double code)
{
    // Negated because a comparison with NaN is false; casting NaN or an out-of-range double would
    // be undefined.
    if (!(code > 0.0))
        return 0;
    if (code > 65535.0)
        return 65535;
    return static_cast<UWORD>(code);
}

} // namespace

bool UBYTEToBool(UBYTE value)
{
    if (value == 0)
        return false;
    if (value != 1)
        ZKNET_ERROR("Bad conversion to boolean for UBYTE with value 0x%X", value);
    return true;
}

UBYTE BoolToUBYTE(bool value)
{
    return value ? 1 : 0;
}

int UWORDToInt(UWORD value)
{
    if (value == 0)
        return -32767;
    return int(value) - 0x8000;
}

UWORD IntToUWORD(int value)
{
    const auto code = static_cast<UWORD>(static_cast<unsigned int>(value) + 0x8000u);
    // -32767 would otherwise become code 1; it shares code 0, which UWORDToInt decodes to -32767.
    if ((static_cast<unsigned int>(value) & 0xFFFFu) == 0x8001u)
        return 0;
    return code;
}

double UWORDToLinear(UWORD value)
{
    return std::pow(10.0, double(value) / kLinearCodesPerDecade) - 1.0;
}

UWORD LinearToUWORD(double value)
{
    if (!(value > 0.0))
        return 0;
    return ClampToCode(std::log10(value + 1.0) * kLinearCodesPerDecade);
}

double UWORDToFrequency(UWORD value)
{
    return std::pow(2.0, double(value) / kFrequencyCodesPerOctave) * 4.0;
}

UWORD FrequencyToUWORD(double hertz)
{
    if (!(hertz > 0.0))
        return 0;
    // Below 4 Hz the logarithm is negative and clamps to 0; 8 Hz is one octave up, code 4608.
    return ClampToCode(std::log10(hertz * 0.25) / kLog10Of2 * kFrequencyCodesPerOctave);
}

double UWORDToTime(UWORD value)
{
    if (value == 0)
        return 0.0;
    return std::pow(10.0, double(value - 1) * kTimeDecadesPerCode) * kTimeUnit;
}

UWORD TimeToUWORD(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    // Adding 1 keeps code 0 for zero time: one microsecond has logarithm 0 and gets code 1.
    return ClampToCode(std::log10(seconds / kTimeUnit) / kTimeDecadesPerCode + 1.0);
}
