#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <cstdio>
#include <functional>

// Captures the trace lines printed while it lives (SetTraceOutput), in a
// temporary file. Only the trace is taken: the test framework's own lines (a
// check that fails inside the scope, a warning) go to the test's output as
// usual, and never into the text captured. Captures may nest; each gives the
// trace back to the one it took it from.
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
    std::FILE *mFile = nullptr;
    std::FILE *mReplaced = nullptr;
};

// Runs work while capturing and returns the trace lines without locations.
QStringList CaptureTraceMessages(const std::function<void()> &work);
// Runs work while capturing and returns the whole lines.
QStringList CaptureTraceLines(const std::function<void()> &work);
