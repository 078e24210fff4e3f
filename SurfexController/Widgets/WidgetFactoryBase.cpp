#include "WidgetFactoryBase.h"

#include "ZKNetTrace.h"

#include <QtCore/QXmlStreamReader>

cWidget *cWidgetFactoryBase::CreateFromXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                           const cConfigBase &config, QObject *parent) const
{
    if (mBudgetExceeded || reader.hasError())
        return nullptr;
    if (mDepth >= kMaximumNestingDepth) {
        ZKNET_ERROR("Widget element at line %lld nests deeper than %d levels: skipped",
                    static_cast<long long>(reader.lineNumber()), kMaximumNestingDepth);
        reader.skipCurrentElement();
        return nullptr;
    }
    if (mWidgetCount >= mWidgetBudget) {
        mBudgetExceeded = true;
        ZKNET_ERROR("The configuration has more than %d widgets", mWidgetBudget);
        reader.raiseError(QStringLiteral("more than %1 widgets").arg(mWidgetBudget));
        return nullptr;
    }
    // Counted before it is made, so that the containers still reading their
    // children count too; an element that yields no widget counts as well, since
    // reading it cost as much.
    ++mWidgetCount;
    ++mDepth;
    cWidget *widget = CreateWidgetFromXml(reader, usedIds, config, parent);
    --mDepth;
    return widget;
}
