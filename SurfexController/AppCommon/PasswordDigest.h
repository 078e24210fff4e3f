#pragma once

#include <cstdint>

// The residue digest behind cApplicationBase::HashPasswordDigest. Plain code
// with no dependency on the rest of the system.

// Three 16-bit digits of the number N = high * 2^32 + middle * 2^16 + low.
struct sResidueDigits
{
    uint16_t high = 0;
    uint16_t middle = 0;
    uint16_t low = 0;

    // N mod the modulus, worked out digit by digit so that no intermediate value
    // exceeds 32 bits.
    uint32_t Residue(uint32_t modulus) const;
    // The residues of N modulo the five moduli in their fields; spare bit zero.
    uint32_t ToResidueWord() const;
};

// 16 bytes read as four words; word k is bytes 4k to 4k+3. The word's first two
// bytes, as a little-endian 16-bit number, form its high digit, the next two its
// middle digit.
struct sPasswordBlock
{
    uint8_t bytes[16] = {};

    sResidueDigits WordDigits(int word) const;
    // The permuted field-wise product of the four words' residue words.
    uint32_t Digest() const;
};

// Field-wise product of two residue words; the spare bit of the result is zero.
uint32_t MultiplyResidueWords(uint32_t a, uint32_t b);
// The final transform of the digest and its inverse (which clears the spare bit).
uint32_t PermuteResidueWord(uint32_t x);
uint32_t UnpermuteResidueWord(uint32_t x);
