#pragma once

// Diagnostic trace lines on standard output.
//
// Each call prints one whole line (never interleaved with another thread's):
//   "ERROR: <message>\t(file:///<source file>:<line>:)"
// The message is formatted printf-style into at most 511 characters before any
// lock is taken. The function signature argument is accepted and not printed.
// PrintDebugMessage formats and discards (verbose tracing is off in this system).

#include <cstdio>

#if defined(__GNUC__)
#define ZKNET_TRACE_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define ZKNET_TRACE_FORMAT(fmtIndex, firstArg)
#endif

// Size of the buffer a trace message is formatted into, terminating NUL included.
constexpr int ZKNET_TRACE_BUFFER_SIZE = 512;

// Error lines of one kind (one call site: source file, line and format) are
// limited as a peer's are below: the first ZKNET_ERROR_BURST lines of a kind
// are printed, after that at most one line a second, which ends with the
// number of lines of that kind left out since the last one printed. A kind
// quiet for a second starts with a fresh allowance. So one fault that repeats
// costs a few lines a second, however often it fires, and the first line of
// every kind is always printed.
constexpr int ZKNET_ERROR_BURST = 10;
constexpr int ZKNET_ERROR_INTERVAL_MS = 1000;
void PrintErrorMessage(const char *sourceFile, int line, const char *functionSignature,
                       const char *format, ...) ZKNET_TRACE_FORMAT(4, 5);
// Every kind of error line starts with a fresh allowance (a test that
// captures the lines of one case starts from here).
void ResetErrorLineLimits();
void PrintNotification(const char *sourceFile, int line, const char *functionSignature,
                       const char *format, ...) ZKNET_TRACE_FORMAT(4, 5);
void PrintPlainMessage(const char *sourceFile, int line, const char *functionSignature,
                       const char *format, ...) ZKNET_TRACE_FORMAT(4, 5);
void PrintDebugMessage(const char *sourceFile, int line, const char *functionSignature,
                       const char *format, ...) ZKNET_TRACE_FORMAT(4, 5);

// Error lines caused by a peer's bytes, per connection id: the first
// ZKNET_PEER_ERROR_BURST lines of a connection are printed, after that at most
// one line a second, which ends with the number of that connection's lines
// left out since the last one printed. Connection 0 (this process) is never
// limited. A hostile stream thus costs a few lines, not a line per frame.
constexpr int ZKNET_PEER_ERROR_BURST = 10;
constexpr int ZKNET_PEER_ERROR_INTERVAL_MS = 1000;
void PrintPeerErrorMessage(unsigned connectionId, const char *sourceFile, int line,
                           const char *functionSignature, const char *format, ...)
    ZKNET_TRACE_FORMAT(5, 6);
// A new connection under the id starts with a fresh allowance.
void ResetPeerErrorLines(unsigned connectionId);

// Whether trace lines are written at all (on at start). A fuzz target turns
// them off: its inputs are damaged on purpose, and their error lines would be
// nearly all it prints.
void SetTraceOutputEnabled(bool enabled);
// Sends the trace lines to file instead of standard output (null gives them
// back to standard output) and returns the file they went to before (null for
// standard output). Set under the trace printer's lock: once it returns, no
// line is being written to the file replaced. Whatever else the process writes
// to standard output stays there; a test takes the trace this way and the test
// framework's own lines still reach its output.
std::FILE *SetTraceOutput(std::FILE *file);

// Writes text and a newline as one line under the trace printer's lock, so
// that other printers of the process (a tool's own output lines) never
// interleave with trace lines.
void PrintTraceLine(const char *text, unsigned long length);

// Convenience forms that fill in the caller's file, line and signature.
#define ZKNET_ERROR(...) PrintErrorMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define ZKNET_NOTIFY(...) PrintNotification(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define ZKNET_PLAIN(...) PrintPlainMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define ZKNET_DEBUG(...) PrintDebugMessage(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define ZKNET_PEER_ERROR(connectionId, ...)                                                        \
    PrintPeerErrorMessage((connectionId), __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
