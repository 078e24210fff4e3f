// The content page's helper gives the memory the C library's allocator keeps
// free after frees back to the system: the resident size falls by most of what
// was freed between blocks still held, and the held blocks keep their bytes.
#include "ItemStacking.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

// A sanitizer brings an allocator of its own, which the C library's functions do not reach.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SURFEX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)                            \
    || __has_feature(memory_sanitizer)
#define SURFEX_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

double ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+) kB"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

class tst_ItemStacking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseFreedHeap();
};

void tst_ItemStacking::releaseFreedHeap()
{
#if !defined(__GLIBC__) || defined(SURFEX_SANITIZER_ALLOCATOR)
    QSKIP("the allocator is not the GNU C library's");
#endif
    // 64 MiB in blocks small enough to come from the heap proper, not mapped
    // on their own; every other one freed, so the free memory lies between
    // held blocks, where the allocator keeps it.
    constexpr int kBlocks = 4096;
    constexpr size_t kBlock = 16 * 1024;
    std::vector<char *> blocks(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        blocks[i] = static_cast<char *>(std::malloc(kBlock));
        QVERIFY(blocks[i]);
        std::memset(blocks[i], i & 0x7f, kBlock);
    }
    for (int i = 0; i < kBlocks; i += 2) {
        std::free(blocks[i]);
        blocks[i] = nullptr;
    }
    const double before = ResidentKiB();
    QVERIFY(before > 0);
    cItemStacking().releaseFreedHeap();
    const double after = ResidentKiB();
    // Of the 32 MiB freed, the whole pages inside the free blocks go back.
    QVERIFY2(
        before - after > 16 * 1024,
        qPrintable(QStringLiteral("resident %1 KiB before, %2 KiB after").arg(before).arg(after)));
    for (int i = 1; i < kBlocks; i += 2) {
        QCOMPARE(blocks[i][0], char(i & 0x7f));
        QCOMPARE(blocks[i][kBlock / 2], char(i & 0x7f));
        QCOMPARE(blocks[i][kBlock - 1], char(i & 0x7f));
        std::free(blocks[i]);
    }
}

QTEST_MAIN(tst_ItemStacking)
#include "tst_itemstacking.moc"
