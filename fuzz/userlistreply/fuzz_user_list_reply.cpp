// Reads arbitrary bytes as the answer of a unit's user-list server.

#include "UserListQuery.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so a read past the end is caught.
    std::unique_ptr<UBYTE[]> bytes(new UBYTE[size ? size : 1]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    QStringList names;
    QList<bool> flags;
    const bool complete = cUserListQuery::ReadUserListReply(size ? bytes.get() : nullptr,
                                                            ULONG(size), names, flags);
    // One flag per name; never more users than the count byte allows.
    if (names.size() != flags.size())
        std::abort();
    if (size && names.size() > data[0])
        std::abort();
    if (complete && (size == 0 || names.size() != data[0]))
        std::abort();
    return 0;
}
