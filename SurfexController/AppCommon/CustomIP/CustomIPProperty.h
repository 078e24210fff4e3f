#pragma once

#include "Property.h"
#include "ZKNetTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

class cCustomIPNetObject;

// The setting that holds a user-defined message: in the network form the
// destination address, port and protocol and the message bytes, which the
// console sends; in the MIDI form the bytes alone.
//
// Stored value: the MIDI form keeps its hexadecimal message text; the network
// form keeps "address:port:tcp:hex" (tcp is 1 or 0), e.g. "192.0.2.20:5000:1:0A,0D".
// Bytes are written as hexadecimal ("0A,FF,10"), decimal ("05,10,255") or
// escaped text (one Latin-1 character a byte, with \0 \a \b \t \n \v \f \r \\).
//
// A message whose text holds an invalid token is kept as text for the user to
// mend but carries no bytes and is never sent.
class cCustomIPProperty : public cProperty
{
    Q_OBJECT

public:
    static constexpr int kMaximumNetworkMessageLength = 1000;

    cCustomIPProperty(const QString &name, const QString &address, int port, bool isTCP,
                      bool isMIDI, QObject *parent, bool editable);

    QVariant value() const override;
    void setValue(const QVariant &value) override;
    QString stringValue() const override;

    void SetMessageFromEscapedText(const QString &text);
    const std::vector<UBYTE> &GetMessageBytes() const { return mMessageBytes; }
    // Whether the message text read without an invalid token (and, in the
    // network form, within the length limit).
    bool IsMessageValid() const { return mMessageValid; }

    // Hands the network-form message to the console through the net object.
    // Refused with an error line, nothing sent, for the MIDI form, an invalid
    // message, an address that is not a whole dotted IPv4 address or a port
    // outside 0-65535.
    bool SendMessageThrough(cCustomIPNetObject &netObject) const;

    Q_INVOKABLE QString addressValue() const { return mAddress; }
    Q_INVOKABLE int portValue() const { return mPort; }
    Q_INVOKABLE bool isTCPValue() const { return mIsTCP; }
    Q_INVOKABLE QString hexMessageValue() const { return mHexMessage; }
    Q_INVOKABLE bool isMIDI() const { return mIsMIDI; }

    static QString AddressFromValue(const QString &value);
    static int PortFromValue(const QString &value);
    static bool IsTCPFromValue(const QString &value);
    static QString HexMessageFromValue(const QString &value);
    static QString FormatValue(const QString &address, int port, bool isTCP,
                               const QString &hexMessage);

    static bool IsValidAddress(const QString &text);
    static bool IsValidPort(const QString &text);
    static QString CheckMessageLength(const QByteArray &bytes);

    static QString BytesToText(const std::vector<UBYTE> &bytes, int base);
    static QString BytesToHexText(const std::vector<UBYTE> &bytes);
    static QString BytesToDecimalText(const std::vector<UBYTE> &bytes);
    static QString BytesToEscapedText(const std::vector<UBYTE> &bytes);

    // errorIndex is set to the position of the last invalid token; callers set
    // it to -1 beforehand.
    static std::vector<UBYTE> TextToBytes(const QString &text, int &errorIndex, int base);
    static std::vector<UBYTE> HexTextToBytes(const QString &text, int &errorIndex);
    static std::vector<UBYTE> DecimalTextToBytes(const QString &text, int &errorIndex);
    static std::vector<UBYTE> EscapedTextToBytes(const QString &text);

    static QString CheckHexText(const QString &text);
    static QString CheckDecimalText(const QString &text);

    static QString HexTextToDecimalText(const QString &text);
    static QString HexTextToEscapedText(const QString &text);
    static QString DecimalTextToHexText(const QString &text);
    static QString DecimalTextToEscapedText(const QString &text);
    static QString EscapedTextToHexText(const QString &text);
    static QString EscapedTextToDecimalText(const QString &text);

private:
    void SetBytesFromHexMessage();

    QString mAddress;
    int mPort = 0;
    bool mIsTCP = true;
    bool mIsMIDI = false;
    QString mHexMessage;
    std::vector<UBYTE> mMessageBytes;
    bool mMessageValid = true;
};
