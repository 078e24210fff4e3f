/*
 * Maps names to net objects through hashed chains of entries that the map owns; the names and
 * objects stay the caller's. Insert, Find and Remove pick a chain by hash modulo bucket count and
 * compare names within it. Insert grows the table once the entry count passes the threshold, and
 * Grow relinks the same entries instead of copying them. Nothing here locks, so callers have to
 * serialise access.
 */
#include "ZKNetNetObjectHashMap.h"

#include <cstring>

namespace {

constexpr ULONG kInitialBuckets = 800;
constexpr float kLoadFactor = 0.75f;

int CompareNames(const char *a, const char *b)
{
    return std::strcmp(a, b);
}

} // namespace

// The threshold starts at 800 * 0.75 = 600, so the 601st entry makes Insert call Grow, which gives
// 1601 buckets and a threshold of 1200.
cNetObjectHashMap::cNetObjectHashMap()
    : mBuckets(new sEntry *[kInitialBuckets]())
    , mBucketCount(kInitialBuckets)
    , mEntryCount(0)
    , mHash(&cNetObjectHashMap::HashName)
    , mCompare(&CompareNames)
    , mLoadFactor(kLoadFactor)
    , mThreshold(static_cast<ULONG>(kInitialBuckets * kLoadFactor))
{ }

cNetObjectHashMap::~cNetObjectHashMap()
{
    for (ULONG b = 0; b < mBucketCount; ++b) {
        sEntry *entry = mBuckets[b];
        while (entry) {
            sEntry *next = entry->mNext;
            delete entry;
            entry = next;
        }
    }
    delete[] mBuckets;
}

ULONG cNetObjectHashMap::HashName(const char *name)
{
    ULONG h = 0;
    // For "ab" this gives 97 * 31 + 98 = 3105, which is bucket 705 of 800.
    for (const char *p = name; *p; ++p)
        h = h * 31u + static_cast<ULONG>(static_cast<SLONG>(static_cast<SBYTE>(*p)));
    return h;
}

cNetObject *cNetObjectHashMap::Find(const char *name) const
{
    if (!name)
        return nullptr;
    for (sEntry *entry = mBuckets[mHash(name) % mBucketCount]; entry; entry = entry->mNext) {
        if (mCompare(entry->mKey, name) == 0)
            return entry->mObject;
    }
    return nullptr;
}

void cNetObjectHashMap::Append(sEntry **buckets, ULONG bucketCount, sEntry *entry,
                               ULONG (*hash)(const char *))
{
    entry->mNext = nullptr;
    sEntry **link = &buckets[hash(entry->mKey) % bucketCount];
    while (*link)
        link = &(*link)->mNext;
    *link = entry;
}

void cNetObjectHashMap::Insert(const char *key, cNetObject *object)
{
    Append(mBuckets, mBucketCount, new sEntry {key, object, nullptr}, mHash);
    ++mEntryCount;
    if (mEntryCount > mThreshold)
        Grow();
}

bool cNetObjectHashMap::Remove(const char *name, const cNetObject *object)
{
    if (!name)
        return false;
    // link points at the pointer that leads to the entry, so unlinking the first entry of a chain
    // needs no case of its own.
    for (sEntry **link = &mBuckets[mHash(name) % mBucketCount]; *link; link = &(*link)->mNext) {
        sEntry *entry = *link;
        if (entry->mObject == object && mCompare(entry->mKey, name) == 0) {
            *link = entry->mNext;
            delete entry;
            --mEntryCount;
            return true;
        }
    }
    return false;
}

void cNetObjectHashMap::Grow()
{
    const ULONG newCount = 2 * mBucketCount + 1;
    sEntry **newBuckets = new sEntry *[newCount]();
    // Old buckets and chains in order, each entry to the end of its new chain.
    for (ULONG b = 0; b < mBucketCount; ++b) {
        sEntry *entry = mBuckets[b];
        while (entry) {
            sEntry *next = entry->mNext;
            // Append clears mNext, so the next entry has to be read before this call.
            Append(newBuckets, newCount, entry, mHash);
            entry = next;
        }
    }
    delete[] mBuckets;
    mBuckets = newBuckets;
    mBucketCount = newCount;
    mThreshold = static_cast<ULONG>(static_cast<float>(newCount) * mLoadFactor);
}
