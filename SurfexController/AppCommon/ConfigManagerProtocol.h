#pragma once

#include "ZKNetMessage.h"

#include <QtCore/QByteArray>

#include <list>
#include <set>
#include <string>
#include <utility>

// The messages between a unit's configuration manager (and its manager-version
// and metering-sources objects) and the application. Readers check every length
// before they read and return false for a malformed payload; builders size the
// message and fill its payload (the caller sets the header). Numbers are
// big-endian, texts 8-bit and NUL-terminated.
namespace SurfexController {

extern const char *const kConfigManagerObjectName; // "Surfex Controller Config Manager"
extern const char *const kManagerVersionObjectName; // "Surfex Controller Manager Version"
extern const char *const kMeteringSourcesPattern; // "metering-sources"

// Requests to the configuration manager.
enum eConfigManagerRequest : ZK_NET_DATA_SCALE {
    M_DOWNLOAD_CONFIG = 256,
    M_DOWNLOAD_FULL_CONFIG = 257,
    M_UPLOAD_CONFIG_CHUNK = 258,
    M_REQUEST_NAMES_AND_PARAMETERS = 259,
    M_LOGIN = 260,
    M_CANCEL_NAMES_AND_PARAMETERS = 261,
    M_LOGIN_CHALLENGE_ANSWER = 263,
    M_REQUEST_LOGIN_TOKEN = 264,
    M_LOGIN_WITH_TOKEN = 266,
    M_CLIENT_DEVICE_TYPE = 267,
};

// Messages the manager sends of its own accord (the same numbers, another direction).
enum eConfigManagerNotice : ZK_NET_DATA_SCALE {
    M_MANAGER_STATUS = 256,
    M_NAMES_AND_PARAMETERS_REPLY = 257,
    M_NAMES_AND_PARAMETERS_UPDATE = 258,
    M_CONFIG_UPDATED = 259,
    M_SCENE_CHANGED = 260,
    M_UPLOAD_PROGRESS = 261,
};

// The question to the manager-version object.
constexpr ZK_NET_DATA_SCALE M_REQUEST_MANAGER_VERSION = 256;

// Why the manager refused a login token (first field of the refusal). With
// eReplyFailurePasswordFallback a fallback password credential follows.
enum eReplyFailureCodes : UWORD {
    eReplyFailureNone = 0,
    eReplyFailurePasswordFallback = 4,
    // Not sent by a manager: no answer came within the time limit.
    eReplyFailureNoAnswer = 0xFFFE,
    // Not sent by a manager: the refusal could not be read.
    eReplyFailureMalformedReply = 0xFFFF,
};

// Status of a names-and-parameters answer: 0 success, anything else not resolved.
enum eRequestNameParamStatusCode : UWORD {
    eRequestNameParamSuccess = 0,
    // Not sent by a manager: the answer could not be read.
    eRequestNameParamMalformedReply = 0xFFFF,
};

// Upload status values of M_MANAGER_STATUS.
constexpr UWORD kManagerStatusAccepted = 0;
constexpr UWORD kManagerStatusRefusedApart = 6;

// Chunks of an upload and of the emulator's downloads by default.
constexpr int kConfigChunkSize = 32000;
// Chunk indexes are UWORDs: at most 65536 chunks.
constexpr int kMaxConfigChunks = 65536;
// Tokens for further units.
constexpr int kLoginTokenSize = 64;

typedef std::list<std::pair<std::string, unsigned long>> tNameParamList;

struct sConfigChunk
{
    UWORD mIndex = 0;
    UWORD mLastIndex = 0;
    const UBYTE *mData = nullptr;
    ULONG mLength = 0;
};

struct sManagerVersion
{
    int mMajor = -1;
    UBYTE mTriple[3] = {1, 3, 0};
};

struct sMeteringSourceDescription
{
    std::string mName;
    ULONG mSourceParameter = 0;
    UBYTE mCount = 0;
    UBYTE mFirst = 0;
    bool mStereo = false;
    UBYTE mStride = 0;
    UBYTE mOffset = 0;
};

// --- readers -------------------------------------------------------------------

// The NUL-terminated text at *offset (the NUL inside the payload); advances past it.
bool ReadNulText(const cZKNetMessage &message, ULONG *offset, std::string *text);
// A download reply: index, last index and the chunk bytes (pointing into the message).
bool ReadConfigChunk(const cZKNetMessage &message, sConfigChunk *chunk);
// A login challenge: the Base64 text at offset 0 decoded. A challenge that
// decodes to no bytes or to zero bytes only is refused: its answer would be a
// constant anyone could replay.
bool ReadLoginChallenge(const cZKNetMessage &message, QByteArray *challenge);
bool ReadLoginToken(const cZKNetMessage &message, QByteArray *token, std::string *unitText);
bool ReadLoginTokenFailure(const cZKNetMessage &message, UWORD *code, std::string *unitText,
                           std::string *fallback);
// count entries from *offset: a name, then a UWORD (v1) or ULONG (v2) parameter.
bool ReadNameParamList(const cZKNetMessage &message, ULONG *offset, UWORD count, bool v2,
                       tNameParamList *entries);
bool ReadNamesAndParametersReply(const cZKNetMessage &message, bool v2, ULONG *requestId,
                                 UWORD *status, tNameParamList *entries);
bool ReadNamesAndParametersUpdate(const cZKNetMessage &message, bool v2, std::string *pattern,
                                  UWORD *status, tNameParamList *entries);
bool ReadManagerStatus(const cZKNetMessage &message, UWORD *status);
bool ReadUploadProgress(const cZKNetMessage &message, UWORD *index, UWORD *lastIndex);
bool ReadManagerVersion(const cZKNetMessage &message, sManagerVersion *version);
bool ReadMeteringValueCount(const cZKNetMessage &message, UWORD *count);
bool ReadMeteringDescription(const cZKNetMessage &message, sMeteringSourceDescription *description);

// (index + 1) / (last + 1), in floating point.
float ChunkProgress(UWORD index, UWORD lastIndex);

// --- builders ------------------------------------------------------------------

void WriteEmpty(cZKNetMessage &message);
void WriteOneText(cZKNetMessage &message, const std::string &text);
void WriteTwoTexts(cZKNetMessage &message, const std::string &first, const std::string &second);
void WriteBytes(cZKNetMessage &message, const QByteArray &bytes);
void WriteDownloadRequest(cZKNetMessage &message, UBYTE option, const std::set<UWORD> &ids);
void WriteConfigChunk(cZKNetMessage &message, UWORD index, UWORD lastIndex, const char *data,
                      ULONG length);
void WriteNamesRequest(cZKNetMessage &message, ULONG requestId, const std::string &pattern);
void WriteNamesReply(cZKNetMessage &message, bool v2, ULONG requestId, UWORD status,
                     const tNameParamList &entries);
void WriteNamesUpdate(cZKNetMessage &message, bool v2, const std::string &pattern, UWORD status,
                      const tNameParamList &entries);
void WriteLoginToken(cZKNetMessage &message, const QByteArray &token, const std::string &unitText);
void WriteLoginTokenFailure(cZKNetMessage &message, UWORD code, const std::string &unitText,
                            const std::string &fallback);
void WriteUWORD(cZKNetMessage &message, UWORD value);
void WriteTwoUWORDs(cZKNetMessage &message, UWORD first, UWORD second);
void WriteManagerVersion(cZKNetMessage &message, const sManagerVersion &version);
void WriteMeteringDescription(cZKNetMessage &message,
                              const sMeteringSourceDescription &description);

// --- login ---------------------------------------------------------------------

// The credential with its first min(length, challenge length) bytes combined
// (exclusive or) with the challenge, hashed with Keccak-512: 64 bytes.
QByteArray HashChallenge(const QByteArray &credential, const QByteArray &challenge);
// Base64 of HashChallenge: what travels in the challenge answer.
std::string ChallengeAnswer(const QByteArray &credential, const QByteArray &challenge);

// --- upload --------------------------------------------------------------------

// Last chunk index of an upload of length bytes ((length - 1) / chunk size, and
// 0 for an empty one), or -1 when it needs more chunks than a UWORD can number.
int UploadLastChunkIndex(qint64 length, int chunkSize = kConfigChunkSize);

} // namespace SurfexController
