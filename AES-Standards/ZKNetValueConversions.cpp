#include "ZKNetValueConversions.h"

#include "ZKNetTrace.h"

bool UBYTEToBool(UBYTE value)
{
    if (value == 0)
        return false;
    if (value != 1)
        ZKNET_ERROR("Bad conversion to boolean for UBYTE with value 0x%X", value);
    return true;
}

SWORD UWORDToInt(UWORD value)
{
    if (value == 0)
        return -32767;
    return static_cast<SWORD>(static_cast<SLONG>(value) - 0x8000);
}
