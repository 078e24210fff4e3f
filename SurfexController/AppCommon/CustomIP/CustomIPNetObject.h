#pragma once

#include "ZKNetNetObject.h"

#include <QtCore/QString>

#include <vector>

// Hands a user-defined TCP or UDP message to the console object that sends it.
// Parameter 0 is linked to that console object; each SendMessage publishes one
// message (format version 2, then the message record) to it. There is no reply.
class cCustomIPNetObject : public cNetObject
{
public:
    explicit cCustomIPNetObject(const char *netObjectName);
    ~cCustomIPNetObject() override;

    // Whether text is a whole dotted IPv4 address, every octet 0-255.
    static bool IsValidAddress(const QString &text);

    // Publishes the message to the objects linked to parameter 0. Refused, with
    // an error line and nothing sent, for an address that is not a whole dotted
    // IPv4 address and for more than 1000 bytes.
    bool SendMessage(const QString &address, UWORD port, bool isTCP,
                     const std::vector<UBYTE> &bytes);
};
