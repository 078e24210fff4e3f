#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <functional>

// Captures what the process writes to standard output (trace lines) while it
// lives, by pointing file descriptor 1 at a temporary file.
//
// Keep the capture's scope small and compare after it has ended: a failing
// QCOMPARE inside the scope would be captured too.
class cTraceCapture
{
public:
    cTraceCapture();
    ~cTraceCapture();
    cTraceCapture(const cTraceCapture &) = delete;
    cTraceCapture &operator=(const cTraceCapture &) = delete;

    // Everything written so far.
    QByteArray Text() const;
    // The lines written so far, without their newlines.
    QStringList Lines() const;
    // The lines with their location part ("\t(file:///...:)") cut off.
    QStringList Messages() const;

private:
    int mSavedStdout = -1;
    int mCaptureFd = -1;
};

// Runs work while capturing and returns the trace lines without locations.
QStringList CaptureTraceMessages(const std::function<void()> &work);
// Runs work while capturing and returns the whole lines.
QStringList CaptureTraceLines(const std::function<void()> &work);
