/*
 * Turns a password into the Base64 hash text that stands for it. HashPasswordDigest lays the text
 * out as a 16-byte block, whose Digest reduces each of four words to residues, multiplies those
 * field by field and permutes the bits. The digest, written in decimal, then goes through
 * HashPassword. Only integer arithmetic on fixed widths is used, so equal input gives equal output
 * on each peer. The static_asserts guard what the arithmetic and the inverse permutation rely on.
 */
#include "PasswordDigest.h"

#include "ApplicationBase.h"
#include "PasswordDigestConstants.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

using namespace PasswordDigest;

namespace {

struct sField
{
    unsigned shift;
    unsigned width;
    uint32_t modulus;
};

constexpr sField kFields[5] = {
    {kField1Shift, kField1Width, kModulus1}, {kField2Shift, kField2Width, kModulus2},
    {kField3Shift, kField3Width, kModulus3}, {kField4Shift, kField4Width, kModulus4},
    {kField5Shift, kField5Width, kModulus5},
};

// A residue is at most modulus - 1, so a modulus up to 2^width fits: 509 leaves at most 508,
// within the 511 that 9 bits hold.
constexpr bool ModuliFitTheirFields()
{
    for (const sField &field : kFields) {
        if (field.modulus % 2 == 0 || field.modulus > (1u << field.width))
            return false;
    }
    return true;
}
static_assert(ModuliFitTheirFields(), "every modulus must be odd and fit its field");
// DeltaSwap is a true swap, and its own inverse, only while the two groups are disjoint.
static_assert((kExchange1Mask & (kExchange1Mask << kExchange1Distance)) == 0,
              "the groups of the first exchange must not overlap");
static_assert((kExchange2Mask & (kExchange2Mask << kExchange2Distance)) == 0,
              "the groups of the second exchange must not overlap");
static_assert((kNibbleConditionMask
               & (kNibbleExchangeMask | (kNibbleExchangeMask << kNibbleExchangeDistance)))
                  == 0,
              "the nibble exchange must leave its condition group alone");
static_assert(((kHalvesConditionMask << 16) | (kHalvesConditionMask >> 16)) == kHalvesConditionMask,
              "the halves exchange must map its condition group onto itself");

uint32_t FieldOf(uint32_t word, const sField &field)
{
    return (word >> field.shift) & ((1u << field.width) - 1u);
}

bool OddParity(uint32_t x)
{
    // Each fold keeps the parity in the lower half, until bit 0 holds the parity of all 32 bits.
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return (x & 1u) != 0;
}

// Swaps the bits of mask with the bits distance above them.
uint32_t DeltaSwap(uint32_t x, uint32_t mask, unsigned distance)
{
    // t marks the pairs whose bits differ; flipping both ends swaps them. With x = 1, mask 1 and
    // distance 3 the result is 8.
    const uint32_t t = ((x >> distance) ^ x) & mask;
    return x ^ t ^ (t << distance);
}

uint32_t SwapBitPairs(uint32_t x)
{
    return ((x & 0x55555555u) << 1) | ((x >> 1) & 0x55555555u);
}

uint32_t SwapHalves(uint32_t x)
{
    return (x << 16) | (x >> 16);
}

// The rotation only moves bits within the condition group, so its parity survives and a second
// call undoes the first: 0x00000001 becomes 0x00010000 and back.
uint32_t ConditionalHalves(uint32_t x)
{
    return OddParity(x & kHalvesConditionMask) ? SwapHalves(x) : x;
}

uint32_t ConditionalNibbles(uint32_t x)
{
    return OddParity(x & kNibbleConditionMask)
        ? DeltaSwap(x, kNibbleExchangeMask, kNibbleExchangeDistance)
        : x;
}

} // namespace

uint32_t sResidueDigits::Residue(uint32_t modulus) const
{
    // b and bb stand for 2^16 and 2^32 modulo the modulus; for 7 they are 2 and 4. With moduli up
    // to 4093 each product stays below 2^28.
    const uint32_t b = 65536u % modulus;
    const uint32_t bb = (b * b) % modulus;
    return ((high * bb) % modulus + ((middle * b) % modulus + low) % modulus) % modulus;
}

uint32_t sResidueDigits::ToResidueWord() const
{
    uint32_t word = 0;
    for (const sField &field : kFields)
        word |= Residue(field.modulus) << field.shift;
    return word;
}

sResidueDigits sPasswordBlock::WordDigits(int word) const
{
    const uint8_t *w = bytes + 4 * word;
    sResidueDigits digits;
    digits.high = static_cast<uint16_t>(w[0] | (w[1] << 8));
    digits.middle = static_cast<uint16_t>(w[2] | (w[3] << 8));
    digits.low = 0;
    return digits;
}

uint32_t sPasswordBlock::Digest() const
{
    uint32_t r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = WordDigits(k).ToResidueWord();
    const uint32_t p = MultiplyResidueWords(r[0], r[1]);
    const uint32_t q = MultiplyResidueWords(r[2], r[3]);
    return PermuteResidueWord(MultiplyResidueWords(p, q));
}

uint32_t MultiplyResidueWords(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (const sField &field : kFields)
        result |= ((FieldOf(a, field) * FieldOf(b, field)) % field.modulus) << field.shift;
    return result;
}

uint32_t PermuteResidueWord(uint32_t x)
{
    // Bit 19 is overwritten with the parity before any bit moves, because the mask names positions
    // in the unpermuted word. Traced through, 1 becomes 0x80001 here and 0x00420000 at the end.
    x &= ~(1u << kSpareBit);
    if (OddParity(x & kParityRunMask))
        x |= 1u << kSpareBit;
    x = SwapBitPairs(x);
    x = DeltaSwap(x, kExchange1Mask, kExchange1Distance);
    x = DeltaSwap(x, kExchange2Mask, kExchange2Distance);
    x = ConditionalHalves(x);
    x = ConditionalNibbles(x);
    return x;
}

// Runs the self-inverse steps of PermuteResidueWord in reverse order; another order would test the
// conditions on the wrong bits.
uint32_t UnpermuteResidueWord(uint32_t x)
{
    x = ConditionalNibbles(x);
    x = ConditionalHalves(x);
    x = DeltaSwap(x, kExchange2Mask, kExchange2Distance);
    x = DeltaSwap(x, kExchange1Mask, kExchange1Distance);
    x = SwapBitPairs(x);
    return x & ~(1u << kSpareBit);
}

std::string cApplicationBase::HashPassword(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    const int zero = utf8.indexOf('\0');
    if (zero >= 0)
        utf8.truncate(zero);
    const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Keccak_512);
    return hash.toBase64().toStdString();
}

std::string cApplicationBase::HashPasswordDigest(const QString &password)
{
    sPasswordBlock block;
    // "ab" becomes its two bytes followed by 14 spaces.
    for (int i = 0; i < 16; ++i) {
        if (i < password.size()) {
            const char16_t unit = password.at(i).unicode();
            block.bytes[i] = unit < 256 ? static_cast<uint8_t>(unit) : 0;
        } else {
            block.bytes[i] = 0x20;
        }
    }
    return HashPassword(QString::number(block.Digest()));
}

std::string cApplicationBase::GetEmptyPasswordHash()
{
    static const std::string hash = HashPasswordDigest(QString());
    return hash;
}

std::string cApplicationBase::GetBuiltInCredentialHash()
{
    static const std::string hash = HashPassword(QStringLiteral(SURFEX_BUILTIN_CREDENTIAL));
    return hash;
}
