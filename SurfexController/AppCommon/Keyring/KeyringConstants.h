#pragma once

// The stored form of the keyring. A keyring written by one build can be read
// only by a build with the same check text.
namespace KeyringConstants {

// Settings key of the whole keyring.
inline constexpr char kSettingsKey[] = "KR";
// The only blob version written and accepted.
inline constexpr int kVersion = 1;
// Size of the random block that opens every plaintext, and of every value.
inline constexpr int kSlotSize = 64;
// Closes every plaintext; a wrong passphrase deciphers it into something else.
inline constexpr char kCheckText[] = "SurfexKeyringOK!";
inline constexpr int kCheckTextSize = sizeof(kCheckText) - 1;
static_assert(kCheckTextSize == 16, "the check text is one cipher block");
// AES-128: key and block size.
inline constexpr int kKeySize = 16;
inline constexpr int kBlockSize = 16;

} // namespace KeyringConstants
