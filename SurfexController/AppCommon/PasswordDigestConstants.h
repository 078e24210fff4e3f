#pragma once

#include <cstdint>

// The constants of the password digest. Every peer that checks a login must use
// the same values: a unit derives the digest from the passwords it holds and
// compares it with what the application sends in place of the password.
namespace PasswordDigest {

// Odd moduli, each fitting its field of the residue word.
constexpr uint32_t kModulus1 = 3; // field 1, bits 0-1
constexpr uint32_t kModulus2 = 7; // field 2, bits 2-4
constexpr uint32_t kModulus3 = 31; // field 3, bits 5-9
constexpr uint32_t kModulus4 = 509; // field 4, bits 10-18
constexpr uint32_t kModulus5 = 4093; // field 5, bits 20-31

constexpr unsigned kField1Shift = 0;
constexpr unsigned kField1Width = 2;
constexpr unsigned kField2Shift = 2;
constexpr unsigned kField2Width = 3;
constexpr unsigned kField3Shift = 5;
constexpr unsigned kField3Width = 5;
constexpr unsigned kField4Shift = 10;
constexpr unsigned kField4Width = 9;
constexpr unsigned kSpareBit = 19;
constexpr unsigned kField5Shift = 20;
constexpr unsigned kField5Width = 12;

// The spare bit is set to the parity of these bits (bits 0-18).
constexpr uint32_t kParityRunMask = 0x0007FFFFu;

// Two masked exchanges after the pairwise swap: the bits of the mask trade
// places with the bits that lie the distance above them.
constexpr uint32_t kExchange1Mask = 0x11111111u;
constexpr unsigned kExchange1Distance = 3;
constexpr uint32_t kExchange2Mask = 0x0000F0F0u;
constexpr unsigned kExchange2Distance = 12;

// First conditional exchange: when the parity of this group is odd the two
// 16-bit halves trade places. The group maps onto itself under that rotation.
constexpr uint32_t kHalvesConditionMask = 0x000F000Fu;
// Second conditional exchange: when the parity of this group is odd the 4-bit
// group of the mask trades places with the group 16 bits above it. The
// condition group lies outside both swapped groups.
constexpr uint32_t kNibbleConditionMask = 0x00F000F0u;
constexpr uint32_t kNibbleExchangeMask = 0x00000F00u;
constexpr unsigned kNibbleExchangeDistance = 16;

} // namespace PasswordDigest
