#pragma once

#include "ZKNetTypes.h"

// Conversions between the 16-bit codes and bytes that console parameters carry
// and the engineering values widgets show. None keeps state; all are safe on
// any thread. Every conversion to a code gives a code for every input: values
// beyond the code range are clamped, and zero, negative or NaN inputs that have
// no code give 0.

// 0 is false, 1 is true; any other value is reported and counts as true.
bool UBYTEToBool(UBYTE value);
UBYTE BoolToUBYTE(bool value);

// A 16-bit console level with 0x8000 as zero, in steps of 1/256 dB:
// value - 0x8000, except that 0 (which would be -32768) gives -32767, so the
// range is symmetric.
int UWORDToInt(UWORD value);
// The level code of a signed level: value + 0x8000 in 16 bits, except that a
// value whose low 16 bits are 0x8001 (-32767) gives 0, as -32768 does.
UWORD IntToUWORD(int value);

// A linear quantity 10^(code / 21504) - 1: 0 at code 0, about 1114.76 at 65535.
double UWORDToLinear(UWORD value);
UWORD LinearToUWORD(double value);

// A frequency 4 * 2^(code / 4608) Hz: 4608 codes per octave from 4 Hz.
double UWORDToFrequency(UWORD value);
UWORD FrequencyToUWORD(double hertz);

// A time: 0 s at code 0, else 10^((code - 1) * 11/65536) microseconds.
double UWORDToTime(UWORD value);
UWORD TimeToUWORD(double seconds);
