#pragma once

#include "ZKNetTypes.h"

class cNetObject;

// Chained hash map from object name to net object. The keys are not copied:
// each points at the name in the router's name table. Grows to 2n + 1 buckets
// when the entries exceed the load factor.
class cNetObjectHashMap
{
public:
    cNetObjectHashMap();
    virtual ~cNetObjectHashMap();
    cNetObjectHashMap(const cNetObjectHashMap &) = delete;
    cNetObjectHashMap &operator=(const cNetObjectHashMap &) = delete;

    // The object stored under name, or null.
    cNetObject *Find(const char *name) const;
    // Appends an entry at the end of its chain; the caller has checked that the
    // name is not present. key must stay valid while the entry exists.
    void Insert(const char *key, cNetObject *object);
    // Removes the first entry with that name and that object; false when none.
    bool Remove(const char *name, const cNetObject *object);

    ULONG GetBucketCount() const { return mBucketCount; }
    ULONG GetEntryCount() const { return mEntryCount; }
    ULONG GetThreshold() const { return mThreshold; }

    // h = h * 31 + c over the characters, c taken as a signed 8-bit value.
    static ULONG HashName(const char *name);

private:
    struct sEntry
    {
        const char *mKey;
        cNetObject *mObject;
        sEntry *mNext;
    };

    void Grow();
    static void Append(sEntry **buckets, ULONG bucketCount, sEntry *entry,
                       ULONG (*hash)(const char *));

    sEntry **mBuckets;
    ULONG mBucketCount;
    ULONG mEntryCount;
    ULONG (*mHash)(const char *);
    int (*mCompare)(const char *, const char *);
    float mLoadFactor;
    ULONG mThreshold;
};
