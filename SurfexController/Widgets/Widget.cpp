/*
 * Holds the settings widgets share as property objects and moves them between XML attributes,
 * editor lists and QML. The geometry setters only write to a property; its valueChanged signal
 * comes back through the connections made in the constructor and becomes the widget's own change
 * signal. Reading has an order: LoadBaseAttributes fetches the id and type key, ReadXml fills the
 * shared attributes, and ReadChildElements then consumes the rest of the element. The loading flag
 * raised during ReadXml keeps the aspect rule from replacing a stored ratio.
 */
#include "Widget.h"

#include "FloatProperty.h"
#include "FontFamilies.h"
#include "IntProperty.h"
#include "PropertyGroup.h"
#include "SizeFractionProperty.h"
#include "WidgetHooks.h"
#include "ZKNetTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <climits>
#include <cmath>

namespace {

// Must equal both the number of ePropertyCategory values and the length of mPropertyLists, since
// the index checks below rely on it.
constexpr int kCategoryCount = 5;

QString FormatFloat(float value)
{
    // Six significant digits in the C locale: 1/3 is written as "0.333333" and 20000 as "20000",
    // whatever the user's decimal separator.
    return QString::number(double(value), 'g', 6);
}

// Equal as the toolkit's fuzzy comparison has it: relative difference within
// 1e-12, or absolute difference within 1e-12 when either value is zero.
bool FuzzyEqual(double a, double b)
{
    // A purely relative test fails against zero: 0 and 1e-13 would count as different however
    // close they are.
    if (a == 0.0 || b == 0.0)
        return qAbs(a - b) <= 1e-12;
    return qFuzzyCompare(a, b);
}

// Has the plain signature the start-up macro needs; Qt runs it while the application object is
// being constructed.
void RegisterFontFamilies()
{
    cFontFamilies::RegisterQmlType();
}

} // namespace

// Wherever widgets are, their views look their fonts up in the registry.
Q_COREAPP_STARTUP_FUNCTION(RegisterFontFamilies)

cWidget::cWidget(int widgetId, QObject *parent)
    : cSelectable(parent)
    , mWidgetId(widgetId)
    , mVisualGroup(new cPropertyGroup(QStringLiteral("Visual"), this, true))
    , mX(new cSizeFractionProperty(QStringLiteral("X"), -1.0f, this, -2.0f, 2.0f))
    , mY(new cSizeFractionProperty(QStringLiteral("Y"), -1.0f, this, -2.0f, 2.0f))
    , mWidth(new cSizeFractionProperty(QStringLiteral("Width"), -1.0f, this, 0.000999f, 2.0f))
    , mHeight(new cSizeFractionProperty(QStringLiteral("Height"), -1.0f, this, 0.000999f, 2.0f))
    , mContentSizeMode(new cComboProperty(
          QStringLiteral("Content Size Mode"), 0,
          QStringList {QStringLiteral("Fill"), QStringLiteral("Lock Aspect")}, this))
    , mZ(new cFloatProperty(QStringLiteral("Z"), 0.0f, this, 0.0f, 2.0f))
    , mPixelAspect(new cFloatProperty(QStringLiteral("PixelAspect"), -1.0f, this, -1.0f, 20000.0f))
    , mPositionLock(new cIntProperty(QStringLiteral("PositionLock"), 0, this, 0, 1))
{
    // Hidden properties still belong to the Geometry list and are still read and written; only
    // their visible flag differs.
    mZ->setVisible(false);
    mPixelAspect->setVisible(false);
    mPositionLock->setVisible(false);

    connect(mX, &cProperty::valueChanged, this, &cWidget::xFractionChanged);
    connect(mY, &cProperty::valueChanged, this, &cWidget::yFractionChanged);
    connect(mWidth, &cProperty::valueChanged, this, &cWidget::widthFractionChanged);
    connect(mHeight, &cProperty::valueChanged, this, &cWidget::heightFractionChanged);
    connect(mZ, &cProperty::valueChanged, this, &cWidget::zChanged);
    // The mode has no change signal of its own: the slot turns it into a pixel aspect and
    // announces that instead.
    connect(mContentSizeMode, &cProperty::valueChanged, this, &cWidget::PreserveAspectChangedSlot);
    connect(mPixelAspect, &cProperty::valueChanged, this, &cWidget::pixelAspectChanged);
    connect(mPositionLock, &cProperty::valueChanged, this, &cWidget::positionLockedChanged);

    // Only Geometry is filled here; the other lists stay empty until AddPropertyToCategory is
    // called for them.
    mPropertyLists[int(ePropertyCategory::Geometry)]
        = {mX, mY, mWidth, mHeight, mZ, mContentSizeMode, mPixelAspect, mPositionLock};
}

const QString &cWidget::MultipleValuesText()
{
    static const QString text = QStringLiteral("multiple");
    return text;
}

void cWidget::SetIsVisible(bool visible)
{
    if (visible == mIsVisible)
        return;
    mIsVisible = visible;
    Q_EMIT isVisibleChanged();
    // The request is made once, after observers have heard of the change. The flag is cleared
    // before the call, so a handler that toggles visibility again does not trigger a second
    // request.
    if (mIsVisible && mForceCompletion) {
        mForceCompletion = false;
        RequestForceCompletion(mWidgetId);
    }
}

// Takes effect at the next change from hidden to visible. A widget starts out visible, so it must
// be hidden first before the request can go out.
void cWidget::setForceCompletionOnVisible()
{
    mForceCompletion = true;
}

// Shifts each id by the same amount, so the order and inGroup stay as they were and no signal is
// needed.
void cWidget::OffsetGroupIds(int delta)
{
    for (int &groupId : mGroupIds)
        groupId += delta;
}

// Looks only at the attributes of the current element and does not advance the reader, so
// ReadChildElements can continue from there. An absent attribute leaves its property unchanged,
// and unknown names are passed over, which lets subclasses read their own from the same element.
void cWidget::ReadXml(QXmlStreamReader &reader)
{
    // Setting the combo index below can run PreserveAspectChangedSlot, which would overwrite the
    // ratio just read with the editor's current one; this flag makes the slot return at once.
    mLoading = true;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == u"x") {
            mX->SetFloatValue(value.toFloat());
        } else if (name == u"y") {
            mY->SetFloatValue(value.toFloat());
        } else if (name == u"width") {
            mWidth->SetFloatValue(value.toFloat());
        } else if (name == u"height") {
            mHeight->SetFloatValue(value.toFloat());
        } else if (name == u"z") {
            mZ->SetFloatValue(value.toFloat());
        } else if (name == u"group") {
            SetGroupsFromString(value.toString());
        } else if (name == u"contentSizeMode") {
            // One attribute carries both mode and ratio: "0.5625" stores 0.5625 as pixel aspect
            // and selects index 1, Lock Aspect, while "fill" leaves both properties as they are.
            if (value != u"fill") {
                mPixelAspect->SetFloatValue(value.toFloat());
                mContentSizeMode->SetComboIndex(1, false);
            }
        } else if (name == u"positionLock") {
            mPositionLock->SetIntValue(value.toInt());
        }
    }
    mLoading = false;
}

void cWidget::SetOnline()
{
    mOnline = true;
}

void cWidget::SetOffline()
{
    mOnline = false;
    // Goes through the setter so that disabledChanged is emitted, but only if the widget was
    // disabled.
    setDisabled(false);
}

// The attributes come from a virtual call between start and end tag, so a subclass can add its own
// by overriding WriteXmlAttributes alone.
void cWidget::WriteXml(QXmlStreamWriter &writer)
{
    writer.writeStartElement(QStringLiteral("Widget"));
    WriteXmlAttributes(writer);
    writer.writeEndElement();
}

void cWidget::ReadChildElements(QXmlStreamReader &reader, QSet<int> &usedIds,
                                const cConfigBase &config, QObject *parent,
                                const cWidgetFactoryBase &factory)
{
    Q_UNUSED(usedIds)
    Q_UNUSED(config)
    Q_UNUSED(parent)
    Q_UNUSED(factory)
    reader.skipCurrentElement();
}

void cWidget::OnLayoutLoaded() { }

void cWidget::StartDemoMode() { }

int cWidget::GetLowestGroupId() const
{
    // Takes the first entry without comparing: groups "4,9" give 4. INT_MAX places a widget
    // without groups after grouped ones when results are compared.
    return mGroupIds.isEmpty() ? INT_MAX : mGroupIds.first();
}

QStringList cWidget::GetResourceIds() const
{
    return QStringList();
}

void cWidget::ReplaceResourceId(const QString &oldId, const QString &newId)
{
    Q_UNUSED(oldId)
    Q_UNUSED(newId)
}

// Separate from the constructor because virtual calls made there would not reach a subclass's
// overrides. The base has nothing left to create.
cWidget *cWidget::CreateProperties()
{
    return this;
}

void cWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    writer.writeAttribute(QStringLiteral("id"), QString::number(mWidgetId));
    writer.writeAttribute(QStringLiteral("type"), GetType());
    writer.writeAttribute(QStringLiteral("x"), FormatFloat(mX->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("y"), FormatFloat(mY->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("width"), FormatFloat(mWidth->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("height"), FormatFloat(mHeight->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("z"), FormatFloat(mZ->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("group"), GetGroupsString());
    // The counterpart of the reading in ReadXml: the ratio is written only in Lock Aspect mode, so
    // the -1 used for Fill does not appear as a number.
    writer.writeAttribute(QStringLiteral("contentSizeMode"),
                          mContentSizeMode->GetComboIndex() == 0
                              ? QStringLiteral("fill")
                              : FormatFloat(mPixelAspect->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("positionLock"),
                          QString::number(mPositionLock->GetIntValue()));
}

bool cWidget::LoadBaseAttributes(QXmlStreamReader &reader, int &id, QString &type)
{
    type.clear();
    // Marks "not found yet", so an element whose id is -1 is reported like one without an id.
    id = -1;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        // Stops once both are known; WriteXmlAttributes puts them first, so its output needs only
        // two rounds.
        if (id != -1 && !type.isEmpty())
            break;
        if (attribute.name() == u"id")
            id = attribute.value().toInt();
        else if (attribute.name() == u"type")
            type = attribute.value().toString();
    }
    if (id == -1) {
        ZKNET_ERROR("Error loading widget id");
        return false;
    }
    if (type.isEmpty()) {
        ZKNET_ERROR("Error loading widget type");
        return false;
    }
    return true;
}

void cWidget::LoadFloatProperty(const QXmlStreamAttribute &attribute, cFloatProperty &property)
{
    bool ok = false;
    const float value = attribute.value().toFloat(&ok);
    // Text that does not convert is reported and leaves the property's earlier value in place.
    if (ok)
        property.SetFloatValue(value);
    else
        ZKNET_ERROR("Could not read float property");
}

void cWidget::ReadLimitedFloat(cFloatProperty *property, QStringView attribute, QStringView text)
{
    const float low = property->GetMinimum();
    const float high = property->GetMaximum();
    bool ok = false;
    const double number = text.toDouble(&ok);
    // A number too large for a double reads as not converted, with its sign's
    // infinity: it still has a nearer limit. Compared in single precision, as
    // the property keeps it, so that a limit written out reads as in range.
    if (!ok && std::isinf(number))
        ok = true;
    const float read = float(number);
    float value = read;
    const char *why = nullptr;
    // NaN must be caught before the range tests, because it compares false with both limits and
    // would pass as in range. With limits 0 and 2, "abc" and "nan" give 0, "2.5" gives 2 and
    // "-1e999" gives 0.
    if (!ok || std::isnan(read)) {
        value = low;
        why = "is not a number";
    } else if (read < low) {
        value = low;
        why = "is outside its range";
    } else if (read > high) {
        value = high;
        why = "is outside its range";
    }
    // Set only when the value was replaced, so text within range is stored without a log line.
    if (why) {
        ZKNET_ERROR("Widget %d (type \"%s\"): %s=\"%s\" %s (%s to %s), %s used", mWidgetId,
                    GetType().toUtf8().constData(), attribute.toUtf8().constData(),
                    text.toUtf8().constData(), why, FormatFloat(low).toUtf8().constData(),
                    FormatFloat(high).toUtf8().constData(),
                    FormatFloat(value).toUtf8().constData());
    }
    property->SetFloatValue(value);
}

void cWidget::SelectComboIndexByKey(const QString &key, const QStringList &keys,
                                    cComboProperty *combo)
{
    if (!combo)
        return;
    // Matching is case-sensitive and the first of equal keys wins. An unknown key selects entry 0,
    // so the combo does not keep its earlier choice.
    const int found = int(keys.indexOf(key));
    combo->SetComboIndex(found < 0 ? 0 : found, false);
}

void cWidget::SelectComboEntryByKey(const QString &key, const tComboOptionTable &options,
                                    cComboProperty *combo)
{
    QStringList keys;
    keys.reserve(options.size());
    // The second member of each pair is the key. Table order is kept, so the position found is
    // also the combo index: a key in the third row selects index 2.
    for (const auto &option : options)
        keys.append(option.second);
    SelectComboIndexByKey(key, keys, combo);
}

// Returns a copy of the list, so changing it does not affect the widget, though the pointers still
// refer to the widget's own properties.
QList<cProperty *> cWidget::GetPropertyCategory(ePropertyCategory category) const
{
    const int index = int(category);
    if (index < 0 || index >= kCategoryCount) {
        ZKNET_ERROR("Unhandled property category");
        return QList<cProperty *>();
    }
    return mPropertyLists[index];
}

QList<cProperty *> cWidget::GetAllProperties() const
{
    QList<cProperty *> all;
    // Joins the lists in enum order, from Unit to Function, keeping the order within each.
    for (const QList<cProperty *> &list : mPropertyLists)
        all.append(list);
    return all;
}

void cWidget::AddPropertyToCategory(ePropertyCategory category, cProperty *property)
{
    const int index = int(category);
    if (!property || index < 0 || index >= kCategoryCount) {
        ZKNET_ERROR("Unhandled property category");
        return;
    }
    mPropertyLists[index].append(property);
}

void cWidget::SetGroupsFromString(const QString &text)
{
    mGroupIds.clear();
    // Needed because splitting an empty string while keeping empty parts yields one part, which
    // would become group 0. "3,7" gives the ids 3 and 7.
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &part : parts)
        mGroupIds.append(part.toInt());
}

// Inverse of SetGroupsFromString: ids 3 and 7 give "3,7", and no groups give an empty string.
QString cWidget::GetGroupsString() const
{
    QStringList parts;
    parts.reserve(mGroupIds.size());
    for (int groupId : mGroupIds)
        parts.append(QString::number(groupId));
    return parts.join(QLatin1Char(','));
}

int cWidget::GetLastGroupId() const
{
    return mGroupIds.isEmpty() ? -1 : mGroupIds.last();
}

// For groups "3,7,9" this is 7; -1 means there are fewer than two.
int cWidget::GetLastButOneGroupId() const
{
    return mGroupIds.size() < 2 ? -1 : mGroupIds.at(mGroupIds.size() - 2);
}

void cWidget::AddGroupId(int groupId)
{
    mGroupIds.append(groupId);
    // inGroup depends only on whether the list is empty, so just the first id added changes it;
    // RemoveLastGroupId signals likewise when the last one goes.
    if (mGroupIds.size() == 1)
        Q_EMIT inGroupChanged();
}

void cWidget::RemoveLastGroupId()
{
    if (mGroupIds.isEmpty())
        return;
    mGroupIds.removeLast();
    if (mGroupIds.isEmpty())
        Q_EMIT inGroupChanged();
}

float cWidget::xFraction() const
{
    return mX->GetFloatValue();
}

float cWidget::yFraction() const
{
    return mY->GetFloatValue();
}

float cWidget::widthFraction() const
{
    return mWidth->GetFloatValue();
}

float cWidget::heightFraction() const
{
    return mHeight->GetFloatValue();
}

float cWidget::z() const
{
    return mZ->GetFloatValue();
}

float cWidget::pixelAspect() const
{
    return mPixelAspect->GetFloatValue();
}

bool cWidget::positionLocked() const
{
    return mPositionLock->GetIntValue() != 0;
}

void cWidget::setGroupRect(const QRectF &rect)
{
    // Rectangles that differ only by rounding are dropped, which spares bound views needless
    // updates; the stored rectangle then stays the old one.
    if (FuzzyEqual(rect.x(), mGroupRect.x()) && FuzzyEqual(rect.y(), mGroupRect.y())
        && FuzzyEqual(rect.width(), mGroupRect.width())
        && FuzzyEqual(rect.height(), mGroupRect.height()))
        return;
    mGroupRect = rect;
    Q_EMIT groupRectChanged();
}

void cWidget::setDisabled(bool disabled)
{
    if (disabled == mDisabled)
        return;
    mDisabled = disabled;
    Q_EMIT disabledChanged();
}

void cWidget::setXFraction(float value)
{
    // No signal is emitted here: the property's valueChanged is connected to xFractionChanged. The
    // other fraction setters and setZ work the same way.
    mX->SetFloatValue(value);
}

void cWidget::setYFraction(float value)
{
    mY->SetFloatValue(value);
}

void cWidget::setWidthFraction(float value)
{
    mWidth->SetFloatValue(value);
}

void cWidget::setHeightFraction(float value)
{
    mHeight->SetFloatValue(value);
}

void cWidget::setZ(float value)
{
    mZ->SetFloatValue(value);
}

void cWidget::setCurrentEditorPixelSizes(float WidgetWidth, float WidgetHeight, float ScreenWidth,
                                         float ScreenHeight)
{
    mEditorWidgetWidth = WidgetWidth;
    mEditorWidgetHeight = WidgetHeight;
    mEditorScreenWidth = ScreenWidth;
    mEditorScreenHeight = ScreenHeight;
    // Height over width: a widget 200 pixels wide and 100 high gives 0.5. The value is only
    // remembered until the content size mode next changes.
    mCurrentPixelAspect = WidgetHeight / WidgetWidth;
}

void cWidget::PreserveAspectChangedSlot()
{
    // Ignores mode changes that come from reading a file or while the mode is flagged read-only,
    // so the stored ratio survives them.
    if (mLoading || mContentSizeMode->IsReadOnlyFlagSet())
        return;
    // Locking captures the shape last reported by setCurrentEditorPixelSizes, or 1 if none was;
    // returning to Fill stores -1, meaning no fixed ratio.
    if (mContentSizeMode->GetComboIndex() != 0)
        mPixelAspect->SetFloatValue(mCurrentPixelAspect);
    else
        mPixelAspect->SetFloatValue(-1.0f);
    Q_EMIT pixelAspectChanged();
}
