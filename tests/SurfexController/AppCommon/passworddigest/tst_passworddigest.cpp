#include "ApplicationBase.h"
#include "PasswordDigest.h"
#include "PasswordDigestConstants.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QtTest>

#include <cstdint>

using namespace PasswordDigest;

namespace {

const uint32_t kModuli[5] = {kModulus1, kModulus2, kModulus3, kModulus4, kModulus5};
const unsigned kShifts[5] = {kField1Shift, kField2Shift, kField3Shift, kField4Shift, kField5Shift};

// The residue word of a 48-bit number, worked out with 64-bit arithmetic.
uint32_t ReferenceResidueWord(uint64_t n)
{
    uint32_t word = 0;
    for (int j = 0; j < 5; ++j)
        word |= static_cast<uint32_t>(n % kModuli[j]) << kShifts[j];
    return word;
}

// N of word k of a block built from bytes, with 64-bit arithmetic.
uint64_t ReferenceWordValue(const uint8_t *w)
{
    const uint64_t high = w[0] + 256u * w[1];
    const uint64_t middle = w[2] + 256u * w[3];
    return (high << 32) + (middle << 16);
}

// The residue digest derived field by field: the product of the four numbers
// modulo each modulus, then the final transform.
uint32_t ReferenceDigest(const QByteArray &block16)
{
    uint32_t product = 0;
    for (int j = 0; j < 5; ++j) {
        uint64_t residue = 1;
        for (int k = 0; k < 4; ++k) {
            const auto *w = reinterpret_cast<const uint8_t *>(block16.constData()) + 4 * k;
            residue = residue * (ReferenceWordValue(w) % kModuli[j]) % kModuli[j];
        }
        product |= static_cast<uint32_t>(residue) << kShifts[j];
    }
    return PermuteResidueWord(product);
}

std::string KeccakBase64(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Keccak_512).toBase64().toStdString();
}

} // namespace

class tst_PasswordDigest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textHashKnownValues_data();
    void textHashKnownValues();
    void textHashStopsAtZero();
    void digestMatchesDerivation_data();
    void digestMatchesDerivation();
    void digestsThatMustAgree_data();
    void digestsThatMustAgree();
    void digestsThatMustDiffer();
    void residueDigitByDigit_data();
    void residueDigitByDigit();
    void productIsFieldWiseAndOrderFree();
    void permuteSingleBits_data();
    void permuteSingleBits();
    void unpermuteUndoesPermute();
    void permuteIsOneToOne();
};

void tst_PasswordDigest::textHashKnownValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QString()
                           << QByteArray("DqtC3kw865I1/JGs/+dGspwpqMNmt8YOTmfEZvNqQwT"
                                         "AD6nK+dh5drpGm8vgZxO0NfCR7ydp+xYM2rM9NnBoDg"
                                         "==");
    // Keccak-512("abc") = 18587dc2...9d00bb96 in hex.
    QTest::newRow("abc") << QStringLiteral("abc")
                         << QByteArray::fromHex(
                                "18587dc2ea106b9a1563e32b3312421ca164c7f1f07bc922a9c83d77cea3a1e5"
                                "d0c69910739025372dc14ac9642629379540c17e2a65b19d77aa511a9d00bb96")
                                .toBase64();
}

void tst_PasswordDigest::textHashKnownValues()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const std::string hash = cApplicationBase::HashPassword(text);
    QCOMPARE(QByteArray::fromStdString(hash), expected);
    QCOMPARE(hash.size(), size_t(88));
    QVERIFY(QByteArray::fromStdString(hash).endsWith("=="));
}

void tst_PasswordDigest::textHashStopsAtZero()
{
    const QString withZero = QStringLiteral("abc") + QChar(0) + QStringLiteral("def");
    QCOMPARE(cApplicationBase::HashPassword(withZero),
             cApplicationBase::HashPassword(QStringLiteral("abc")));
    QCOMPARE(cApplicationBase::HashPassword(QString(QChar(0)) + QStringLiteral("x")),
             cApplicationBase::HashPassword(QString()));
    // Not the FIPS variant: SHA3-512 of the empty text differs.
    QVERIFY(cApplicationBase::HashPassword(QString())
            != QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha3_512)
                   .toBase64()
                   .toStdString());
    // The UTF-8 bytes are hashed: e with acute accent is two bytes.
    QCOMPARE(cApplicationBase::HashPassword(QString(QChar(0xE9))), KeccakBase64("\xC3\xA9"));
}

void tst_PasswordDigest::digestMatchesDerivation_data()
{
    // The password and the 16-byte block it must give.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("empty") << QString() << QByteArray(16, ' ');
    QTest::newRow("short") << QStringLiteral("abc") << QByteArray("abc             ");
    QTest::newRow("sixteen") << QStringLiteral("0123456789abcdef")
                             << QByteArray("0123456789abcdef");
    QTest::newRow("longer") << QStringLiteral("0123456789abcdefXYZ")
                            << QByteArray("0123456789abcdef");
    QTest::newRow("latin1 accent")
        << QString(QChar(0xE9)) + QStringLiteral("t") << QByteArray("\xE9t              ");
    QTest::newRow("euro counts as zero") << QStringLiteral("a") + QChar(0x20AC)
            + QStringLiteral("b") << QByteArray("a\0b             ", 16);
    QTest::newRow("outside the basic plane is two zeros")
        << QString::fromUcs4(U"x\U0001F600y") << QByteArray("x\0\0y            ", 16);
    QTest::newRow("all high bytes") << QString(16, QChar(0xFF)) << QByteArray(16, '\xFF');
}

void tst_PasswordDigest::digestMatchesDerivation()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, block);
    QCOMPARE(block.size(), 16);
    const uint32_t expectedValue = ReferenceDigest(block);

    sPasswordBlock passwordBlock;
    memcpy(passwordBlock.bytes, block.constData(), 16);
    QCOMPARE(passwordBlock.Digest(), expectedValue);

    const std::string digest = cApplicationBase::HashPasswordDigest(password);
    QCOMPARE(digest, KeccakBase64(QByteArray::number(expectedValue)));
    QCOMPARE(digest.size(), size_t(88));
    QVERIFY(QByteArray::fromStdString(digest).endsWith("=="));
}

void tst_PasswordDigest::digestsThatMustAgree_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("empty and sixteen spaces") << QString() << QString(16, QLatin1Char(' '));
    QTest::newRow("same first sixteen")
        << QStringLiteral("0123456789abcdefONE") << QStringLiteral("0123456789abcdefTWO!");
    QTest::newRow("characters above 255 at the same place") << QStringLiteral("pa") + QChar(0x20AC)
            + QStringLiteral("ss") << QStringLiteral("pa") + QChar(0x0100) + QStringLiteral("ss");
    QTest::newRow("trailing spaces") << QStringLiteral("abc") << QStringLiteral("abc   ");
}

void tst_PasswordDigest::digestsThatMustAgree()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QCOMPARE(cApplicationBase::HashPasswordDigest(a), cApplicationBase::HashPasswordDigest(b));
    // The cached digest of a login without a stored password.
    if (a.isEmpty())
        QCOMPARE(cApplicationBase::GetEmptyPasswordHash(), cApplicationBase::HashPasswordDigest(b));
}

void tst_PasswordDigest::digestsThatMustDiffer()
{
    // The digest must not collapse onto a few values: common short passwords
    // give distinct digests.
    const QStringList passwords
        = {QStringLiteral("a"),        QStringLiteral("b"),       QStringLiteral("admin"),
           QStringLiteral("secret"),   QStringLiteral("1234"),    QStringLiteral("4321"),
           QStringLiteral("password"), QStringLiteral("Password")};
    QSet<QByteArray> digests;
    for (const QString &p : passwords)
        digests.insert(QByteArray::fromStdString(cApplicationBase::HashPasswordDigest(p)));
    QCOMPARE(digests.size(), passwords.size());
}

void tst_PasswordDigest::residueDigitByDigit_data()
{
    QTest::addColumn<quint16>("high");
    QTest::addColumn<quint16>("middle");
    QTest::addColumn<quint16>("low");
    QTest::newRow("zero") << quint16(0) << quint16(0) << quint16(0);
    QTest::newRow("low only") << quint16(0) << quint16(0) << quint16(12345);
    QTest::newRow("middle only") << quint16(0) << quint16(1) << quint16(0);
    QTest::newRow("high only") << quint16(1) << quint16(0) << quint16(0);
    QTest::newRow("all ones") << quint16(0xFFFF) << quint16(0xFFFF) << quint16(0xFFFF);
    QTest::newRow("spaces") << quint16(0x2020) << quint16(0x2020) << quint16(0);
    QTest::newRow("mixed") << quint16(0xBEEF) << quint16(0x1234) << quint16(0x0F0F);
}

void tst_PasswordDigest::residueDigitByDigit()
{
    QFETCH(quint16, high);
    QFETCH(quint16, middle);
    QFETCH(quint16, low);
    const uint64_t n = (uint64_t(high) << 32) + (uint64_t(middle) << 16) + low;
    const sResidueDigits digits {high, middle, low};
    for (uint32_t m : kModuli)
        QCOMPARE(digits.Residue(m), uint32_t(n % m));
    // A large odd modulus exercises the 32-bit bound of the digit-wise sum.
    QCOMPARE(digits.Residue(65521), uint32_t(n % 65521));
    QCOMPARE(digits.ToResidueWord(), ReferenceResidueWord(n));
    QCOMPARE(digits.ToResidueWord() & (1u << kSpareBit), 0u);
}

void tst_PasswordDigest::productIsFieldWiseAndOrderFree()
{
    const uint64_t values[]
        = {0, 1, 2, 0xFFFFFFFFFFFFull, 0x202020200000ull, 0xBEEF12340000ull, 4092, 508 * 4093ull};
    for (uint64_t x : values) {
        for (uint64_t y : values) {
            const uint32_t a = ReferenceResidueWord(x);
            const uint32_t b = ReferenceResidueWord(y);
            uint32_t expected = 0;
            for (int j = 0; j < 5; ++j)
                expected
                    |= static_cast<uint32_t>(((x % kModuli[j]) * (y % kModuli[j])) % kModuli[j])
                    << kShifts[j];
            QCOMPARE(MultiplyResidueWords(a, b), expected);
            QCOMPARE(MultiplyResidueWords(a, b), MultiplyResidueWords(b, a));
        }
    }
    // The digest of a block does not depend on the order of its four words.
    const QByteArray words[4] = {"abcd", "efgh", "ijkl", "mnop"};
    sPasswordBlock forward;
    sPasswordBlock backward;
    for (int k = 0; k < 4; ++k) {
        memcpy(forward.bytes + 4 * k, words[k].constData(), 4);
        memcpy(backward.bytes + 4 * k, words[3 - k].constData(), 4);
    }
    QCOMPARE(forward.Digest(), backward.Digest());
}

void tst_PasswordDigest::permuteSingleBits_data()
{
    // Each row follows one bit through the transform by hand:
    // parity of bits 0-18 into bit 19; pairs swapped; bits 0,4,8,.. with the bits
    // 3 above; bits 4-7,12-15 with the bits 12 above; halves swapped when bits
    // 0-3,16-19 have odd parity; bits 8-11 with 24-27 when bits 4-7,20-23 have
    // odd parity.
    QTest::addColumn<quint32>("input");
    QTest::addColumn<quint32>("expected");
    // bit 0: parity 1 sets bit 19. Pairs: 0->1, 19->18. Exchange 1: neither.
    // Exchange 2: 18->6. Halves (bits 1 odd): 1->17, 6->22. Nibbles (bit 22
    // odd): neither moves.
    QTest::newRow("bit 0") << quint32(1u << 0) << quint32((1u << 17) | (1u << 22));
    // bit 20 (outside the parity run): pairs 20->21. Exchange 1: no. Exchange 2:
    // no. Halves: group 0-3,16-19 empty, no. Nibbles: bit 21 odd, but nothing
    // lies in 8-11 or 24-27.
    QTest::newRow("bit 20") << quint32(1u << 20) << quint32(1u << 21);
    // bit 2: parity sets 19. Pairs: 2->3, 19->18. Exchange 1: 3->0. Exchange 2:
    // 18->6. Halves: bit 0 odd: 0->16, 6->22. Nibbles: bit 22 odd; nothing in
    // 8-11 or 24-27.
    QTest::newRow("bit 2") << quint32(1u << 2) << quint32((1u << 16) | (1u << 22));
    // bit 11: parity sets 19. Pairs: 11->10, 19->18. Exchange 1: no (10 not in
    // 0,4,8.. nor 3,7,11..). Exchange 2: 18->6. Halves: bits 10 and 6 not in the
    // group: no. Nibbles: bit 6 odd: 10->26.
    QTest::newRow("bit 11") << quint32(1u << 11) << quint32((1u << 26) | (1u << 6));
    // bits 0 and 1: parity even, bit 19 stays clear. Pairs: 0<->1 (same set).
    // Exchange 1: bit 0 -> 3. Exchange 2: no. Halves: bits 1 and 3 are even, no.
    // Nibbles: group empty.
    QTest::newRow("bits 0 and 1") << quint32(3u) << quint32((1u << 1) | (1u << 3));
}

void tst_PasswordDigest::permuteSingleBits()
{
    QFETCH(quint32, input);
    QFETCH(quint32, expected);
    QCOMPARE(PermuteResidueWord(input), expected);
    QCOMPARE(UnpermuteResidueWord(expected), input);
}

void tst_PasswordDigest::unpermuteUndoesPermute()
{
    // Every residue word has its spare bit clear; walk a spread of them.
    for (uint64_t n = 0; n < 0xFFFFFFFFFFFFull; n += 0x00000F3F1F7Dull) {
        const uint32_t x = ReferenceResidueWord(n);
        QCOMPARE(UnpermuteResidueWord(PermuteResidueWord(x)), x);
    }
    for (uint32_t x = 0; x < (1u << 19); x += 7)
        QCOMPARE(UnpermuteResidueWord(PermuteResidueWord(x)), x);
    for (uint32_t high = 0; high < 4096; ++high) {
        const uint32_t x = (high << 20) | 0x5A5A5u;
        QCOMPARE(UnpermuteResidueWord(PermuteResidueWord(x)), x);
    }
}

void tst_PasswordDigest::permuteIsOneToOne()
{
    // On words with the spare bit clear the transform loses nothing: the images
    // of all 2^19 low words are distinct.
    QSet<quint32> images;
    images.reserve(1 << 19);
    for (uint32_t x = 0; x < (1u << 19); ++x)
        images.insert(PermuteResidueWord(x));
    QCOMPARE(images.size(), 1 << 19);
}

QTEST_APPLESS_MAIN(tst_PasswordDigest)
#include "tst_passworddigest.moc"
