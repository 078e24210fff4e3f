#include "ZKNetTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// One recursive mutex shared by all trace printing: the innermost lock of the
// system. Constructed on first use, which is thread-safe, so code that prints
// during static initialisation finds it ready.
std::recursive_mutex &TraceMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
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

    // The text and its newline in one call: a printer that does not take the
    // trace lock cannot slip in between them.
    std::lock_guard<std::recursive_mutex> lock(TraceMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void PrintErrorMessage(const char *sourceFile, int line, const char *, const char *format, ...)
{
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    PrintPrefixed("ERROR: ", sourceFile, line, buffer);
}

void PrintNotification(const char *sourceFile, int line, const char *, const char *format, ...)
{
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    PrintPrefixed("Notification: ", sourceFile, line, buffer);
}

void PrintPlainMessage(const char *sourceFile, int line, const char *, const char *format, ...)
{
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);

    std::string text(buffer);
    AppendLocation(text, sourceFile, line);
    text += '\n';
    std::lock_guard<std::recursive_mutex> lock(TraceMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintTraceLine(const char *text, unsigned long length)
{
    std::string line(text ? text : "", text ? length : 0);
    line += '\n';
    std::lock_guard<std::recursive_mutex> lock(TraceMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void PrintDebugMessage(const char *, int, const char *, const char *format, ...)
{
    char buffer[ZKNET_TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
}
