/*
 * Keeps a font value together with its two decoded parts, a built-in name and a resource id, of
 * which at most one is filled. The parts are renewed with each stored value, and the name and URL
 * are worked out from them on request. Resource notices from the configuration are passed on as
 * FontResourceChanged when the id matches.
 */
#include "FontProperty.h"

#include "ResourceLinkedProperty.h"

namespace {

cFontProperty::tFontResourceNameLookup &FontResourceNameLookup()
{
    // Built on first use, so a lookup can be installed regardless of the initialisation order of
    // other statics.
    static cFontProperty::tFontResourceNameLookup lookup;
    return lookup;
}

} // namespace

void cFontProperty::SetFontResourceNameLookup(tFontResourceNameLookup lookup)
{
    FontResourceNameLookup() = std::move(lookup);
}

cFontProperty::cFontProperty(const QString &name, const QString &value, QObject *configuration,
                             QObject *parent, bool editable)
    : cProperty(name, ePropertyType::Font, parent, editable)
    , mValue(value)
    , mConfiguration(configuration)
{
    Split();
    ConnectPropertyToConfiguration(this, configuration);
}

void cFontProperty::setStringValue(const QString &value)
{
    if (value == mValue)
        return;
    Q_EMIT ValueAboutToChange();
    mValue = value;
    // Must come before valueChanged: bindings on fontName and fontURL are read again on that
    // signal and would otherwise see the old parts.
    Split();
    Q_EMIT valueChanged();
}

void cFontProperty::Split()
{
    // ":12" gives the resource id "12" and no built-in name; "lato" gives the reverse. An empty
    // value leaves both parts empty.
    if (mValue.startsWith(QLatin1Char(':'))) {
        mResourceId = mValue.mid(1);
        mBuiltInName.clear();
    } else {
        mBuiltInName = mValue;
        mResourceId.clear();
    }
}

QString cFontProperty::fontName() const
{
    if (!mBuiltInName.isEmpty())
        return mBuiltInName;
    const tFontResourceNameLookup &lookup = FontResourceNameLookup();
    if (!mConfiguration || !lookup)
        return QString();
    return lookup(mConfiguration, mResourceId);
}

QString cFontProperty::fontURL() const
{
    if (!mBuiltInName.isEmpty())
        return QStringLiteral("qrc:/") + mBuiltInName;
    return QStringLiteral("fontres:/") + mResourceId;
}

void cFontProperty::ResourceInserted(const QString &ResourceId)
{
    if (ResourceId == mResourceId)
        Q_EMIT FontResourceChanged();
}

void cFontProperty::ResourceRemoved(const QString &ResourceId)
{
    if (ResourceId == mResourceId)
        Q_EMIT FontResourceChanged();
}

void cFontProperty::ResourceChanged(const QString &ResourceId)
{
    if (ResourceId == mResourceId)
        Q_EMIT FontResourceChanged();
}
