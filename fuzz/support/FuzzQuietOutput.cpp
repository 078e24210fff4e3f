// The inputs of a fuzz target are damaged on purpose: the trace lines and Qt
// warnings they cause would be nearly all a run prints (millions of lines of
// one kind) and slow it down. They are silenced before the fuzzer starts;
// libFuzzer's own lines (on standard error) stay, and so does a fatal Qt
// message, which ends the run as a crash.
#include "ZKNetTrace.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdio>

namespace {

void DropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct sQuietOutput
{
    sQuietOutput()
    {
        SetTraceOutputEnabled(false);
        qInstallMessageHandler(&DropMessage);
    }
};

const sQuietOutput gQuietOutput;

} // namespace
