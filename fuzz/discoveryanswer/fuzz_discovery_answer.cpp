// Reads arbitrary datagrams as a discovery port and a finder socket would: as a
// tagged answer, field by field, and as a direct answer's unit name.

#include "ZKNetDiscoveryMessages.h"

#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameAnswer(const sTaggedAnswer &a, const sTaggedAnswer &b)
{
    return a.findName == b.findName && a.unitName == b.unitName && a.info == b.info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The fuzzer's own buffer, exactly sized, so a read past the end is caught.
    const QByteArray datagram
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    sTaggedAnswer answer;
    const eTaggedAnswerParse result = ParseTaggedAnswer(datagram, answer);
    if (result == eTaggedAnswerOk) {
        Check(datagram.startsWith(QByteArray::fromRawData("ZK_UFV2\0", 8)));
        // What was read, written again as a unit announces it, reads back the same.
        const QByteArray again = BuildTaggedAnswer(answer.findName, answer.unitName, answer.info);
        sTaggedAnswer second;
        Check(ParseTaggedAnswer(again, second) == eTaggedAnswerOk);
        Check(SameAnswer(answer, second));
        for (const QString *field : {&answer.findName, &answer.unitName, &answer.info})
            Check(!field->contains(QChar(0)));
    } else if (result == eTaggedAnswerMissingField) {
        Check(datagram.startsWith("ZK_UFV2"));
        Check(datagram.count('\0') < 4);
    }

    // Field by field: every read moves forward and stays inside the datagram.
    int position = 0;
    int fields = 0;
    QString field;
    for (;;) {
        const int before = position;
        if (!ReadNulTerminatedString(datagram, position, field))
            break;
        Check(position > before && position <= datagram.size());
        ++fields;
    }
    Check(position == datagram.size());
    Check(fields <= datagram.count('\0') + 1);

    // As a direct answer: an accepted name is clean and survives the trip back.
    QString name;
    if (DecodeDirectAnswerName(datagram, name)) {
        Check(IsAcceptableUnitName(name));
        QByteArray payload = name.toUtf8();
        payload.append('\0');
        QString again;
        Check(DecodeDirectAnswerName(payload, again) && again == name);
    }
    // A rejected name is written into a trace line as one printable line.
    const QByteArray escaped = EscapeUnitNameForTrace(name);
    for (char byte : escaped)
        Check(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f);
    return 0;
}
