#include "TraceCapture.h"

#include "ZKNetTrace.h"

#include <QtCore/QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

cTraceCapture::cTraceCapture()
{
    // Every capture sees the first lines of each kind, whatever ran before.
    ResetErrorLineLimits();
    std::fflush(stdout);
    char path[] = "/tmp/surfex-trace-XXXXXX";
    mCaptureFd = ::mkstemp(path);
    if (mCaptureFd < 0) {
        std::perror("cTraceCapture: mkstemp");
        std::abort();
    }
    ::unlink(path);
    mSavedStdout = ::dup(STDOUT_FILENO);
    ::dup2(mCaptureFd, STDOUT_FILENO);
}

cTraceCapture::~cTraceCapture()
{
    std::fflush(stdout);
    ::dup2(mSavedStdout, STDOUT_FILENO);
    ::close(mSavedStdout);
    ::close(mCaptureFd);
}

QByteArray cTraceCapture::Text() const
{
    std::fflush(stdout);
    QByteArray text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(mCaptureFd, buffer, sizeof buffer, offset);
        if (got <= 0)
            break;
        text.append(buffer, got);
        offset += got;
    }
    return text;
}

QStringList cTraceCapture::Lines() const
{
    QStringList lines = QString::fromUtf8(Text()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList cTraceCapture::Messages() const
{
    QStringList messages;
    for (const QString &line : Lines()) {
        const qsizetype location = line.lastIndexOf(QLatin1String("\t(file:///"));
        messages.append(location < 0 ? line : line.left(location));
    }
    return messages;
}

QStringList CaptureTraceMessages(const std::function<void()> &work)
{
    cTraceCapture capture;
    work();
    return capture.Messages();
}

QStringList CaptureTraceLines(const std::function<void()> &work)
{
    cTraceCapture capture;
    work();
    return capture.Lines();
}
