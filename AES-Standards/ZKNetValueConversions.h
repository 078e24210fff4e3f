#pragma once

#include "ZKNetTypes.h"

// 0 is false, 1 is true; any other value is reported and counts as true.
bool UBYTEToBool(UBYTE value);

// A 16-bit console level with 0x8000 as zero: value - 0x8000, except that 0
// (which would be -32768) gives -32767, so the range is symmetric.
SWORD UWORDToInt(UWORD value);
