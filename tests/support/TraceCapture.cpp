/*
 * Diverts the trace into a temporary file for the life of an object and reads it back while the
 * capture goes on. Text() fetches the raw bytes, Lines() splits them and Messages() trims those
 * lines; the two free functions wrap a capture round a callable.
 */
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
    // mkstemp() writes the name it chose over the X's, so this has to be a writable array.
    char path[] = "/tmp/surfex-trace-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        std::perror("cTraceCapture: mkstemp");
        std::abort();
    }
    ::unlink(path);
    mFile = ::fdopen(fd, "w+");
    if (!mFile) {
        std::perror("cTraceCapture: fdopen");
        std::abort();
    }
    mReplaced = SetTraceOutput(mFile);
}

cTraceCapture::~cTraceCapture()
{
    // The trace goes back first, so it never points at a closed stream.
    SetTraceOutput(mReplaced);
    std::fclose(mFile);
}

QByteArray cTraceCapture::Text() const
{
    // Each trace line is flushed as it is written; this only makes sure.
    std::fflush(mFile);
    QByteArray text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // pread() leaves the file offset alone, which the trace's writes share.
        const ssize_t got = ::pread(::fileno(mFile), buffer, sizeof buffer, offset);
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
        // The last match is cut, so the same characters inside a message stay.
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
