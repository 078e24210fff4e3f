#include "ZKNetTrace.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

std::atomic<bool> gTraceOutputEnabled {true};

// One recursive mutex shared by all trace printing: the innermost lock of the
// system. Constructed on first use, which is thread-safe, so code that prints
// during static initialisation finds it ready.
std::recursive_mutex &TraceMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Where the lines go; null for standard output. Read and set under TraceMutex().
std::FILE *gTraceOutput = nullptr;

// One whole line in one call, under the trace lock: a printer that does not
// take the lock cannot slip in between its text and its newline.
void WriteLine(const std::string &line)
{
    std::lock_guard<std::recursive_mutex> lock(TraceMutex());
    std::FILE *output = gTraceOutput ? gTraceOutput : stdout;
    std::fwrite(line.data(), 1, line.size(), output);
    std::fflush(output);
}

// Formats into a 512-byte buffer, truncating (always NUL-terminated).
ZKNET_TRACE_FORMAT(2, 0)
void FormatInto(char (&buffer)[ZKNET_TRACE_BUFFER_SIZE], const char *format, va_list args)
{
    buffer[0] = '\0';
    if (!format)
        return;
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (written < 0)
        buffer[0] = '\0';
}

void AppendLocation(std::string &line, const char *sourceFile, int lineNumber)
{
    line += "\t(file:///";
    if (!sourceFile)
        return; // no file: the line ends after the scheme
    line += sourceFile;
    line += ':';
    line += std::to_string(lineNumber);
    line += ":)";
}

void PrintPrefixed(const char *prefix, const char *sourceFile, int lineNumber, const char *message)
{
    std::string line;
    line.reserve(ZKNET_TRACE_BUFFER_SIZE + 64 + (sourceFile ? std::strlen(sourceFile) : 0));
    line += prefix;
    line += message;
    AppendLocation(line, sourceFile, lineNumber);
    line += '\n';
    WriteLine(line);
}

// What one kind of line (a connection's, or one place in the code) has
// printed: the first `burst` lines go out, then at most one an interval,
// which carries the count of those left out since the last one.
struct sLineAllowance
{
    int mPrinted = 0;
    unsigned long mLeftOut = 0;
    std::chrono::steady_clock::time_point mLastPrinted;
    std::chrono::steady_clock::time_point mLastSeen;

    // Whether this line is printed; if so, how many were left out before it.
    // A kind quiet for an interval starts afresh when freshWhenQuiet is set.
    bool Allow(int burst, std::chrono::milliseconds interval, bool freshWhenQuiet,
               unsigned long *leftOut)
    {
        *leftOut = 0;
        const auto now = std::chrono::steady_clock::now();
        if (freshWhenQuiet && mPrinted > 0 && now - mLastSeen >= interval)
            mPrinted = 0;
        mLastSeen = now;
        if (mPrinted < burst || now - mLastPrinted >= interval) {
            ++mPrinted;
            mLastPrinted = now;
            *leftOut = mLeftOut;
            mLeftOut = 0;
            return true;
        }
        ++mLeftOut;
        return false;
    }
};

// Each connection's lines (their own small lock, no output under it).
std::mutex gPeerLinesMutex;
std::unordered_map<unsigned, sLineAllowance> gPeerLines;

bool AllowPeerLine(unsigned connectionId, unsigned long *leftOut)
{
    *leftOut = 0;
    if (connectionId == 0)
        return true;
    std::lock_guard<std::mutex> lock(gPeerLinesMutex);
    return gPeerLines[connectionId].Allow(ZKNET_PEER_ERROR_BURST,
                                          std::chrono::milliseconds(ZKNET_PEER_ERROR_INTERVAL_MS),
                                          false, leftOut);
}

// Each kind of error line (its call site).
using tLineKind = std::tuple<const char *, int, const char *>;
std::mutex gKindLinesMutex;
std::map<tLineKind, sLineAllowance> gKindLines;

bool AllowKindLine(const tLineKind &kind, unsigned long *leftOut)
{
    std::lock_guard<std::mutex> lock(gKindLinesMutex);
    return gKindLines[kind].Allow(
        ZKNET_ERROR_BURST, std::chrono::milliseconds(ZKNET_ERROR_INTERVAL_MS), true, leftOut);
}

} // namespace

void PrintPeerErrorMessage(unsigned connectionId, const char *sourceFile, int line, const char *,
                           const char *format, ...)
{
    if (!gTraceOutputEnabled.load(std::memory_order_relaxed))
        return;
    unsigned long leftOut = 0;
    if (!AllowPeerLine(connectionId, &leftOut))
        return;
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    if (leftOut == 0) {
        PrintPrefixed("ERROR: ", sourceFile, line, buffer);
        return;
    }
    const std::string text = std::string(buffer) + " (" + std::to_string(leftOut)
        + " further error lines of connection " + std::to_string(connectionId) + " left out)";
    PrintPrefixed("ERROR: ", sourceFile, line, text.c_str());
}

void SetTraceOutputEnabled(bool enabled)
{
    gTraceOutputEnabled.store(enabled);
}

std::FILE *SetTraceOutput(std::FILE *file)
{
    std::lock_guard<std::recursive_mutex> lock(TraceMutex());
    std::FILE *const replaced = gTraceOutput;
    gTraceOutput = file;
    return replaced;
}

void ResetPeerErrorLines(unsigned connectionId)
{
    std::lock_guard<std::mutex> lock(gPeerLinesMutex);
    gPeerLines.erase(connectionId);
}

void ResetErrorLineLimits()
{
    std::lock_guard<std::mutex> lock(gKindLinesMutex);
    gKindLines.clear();
}

void PrintErrorMessage(const char *sourceFile, int line, const char *, const char *format, ...)
{
    if (!gTraceOutputEnabled.load(std::memory_order_relaxed))
        return;
    unsigned long leftOut = 0;
    if (!AllowKindLine(tLineKind(sourceFile, line, format), &leftOut))
        return;
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    if (leftOut == 0) {
        PrintPrefixed("ERROR: ", sourceFile, line, buffer);
        return;
    }
    const std::string text
        = std::string(buffer) + " (" + std::to_string(leftOut) + " more lines like it left out)";
    PrintPrefixed("ERROR: ", sourceFile, line, text.c_str());
}

void PrintNotification(const char *sourceFile, int line, const char *, const char *format, ...)
{
    if (!gTraceOutputEnabled.load(std::memory_order_relaxed))
        return;
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    PrintPrefixed("Notification: ", sourceFile, line, buffer);
}

void PrintPlainMessage(const char *sourceFile, int line, const char *, const char *format, ...)
{
    if (!gTraceOutputEnabled.load(std::memory_order_relaxed))
        return;
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);

    std::string text(buffer);
    AppendLocation(text, sourceFile, line);
    text += '\n';
    WriteLine(text);
}

void PrintTraceLine(const char *text, unsigned long length)
{
    if (!gTraceOutputEnabled.load(std::memory_order_relaxed))
        return;
    std::string line(text ? text : "", text ? length : 0);
    line += '\n';
    WriteLine(line);
}

void PrintDebugMessage(const char *, int, const char *, const char *format, ...)
{
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
}
