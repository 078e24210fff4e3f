/*
 * Maps font URLs to family names through one registry that the whole process shares behind a
 * mutex. A lookup reads the map and, for a built-in font it does not find, registers the font on
 * the spot; prepare() and RegisterBuiltIn() fill the map ahead of use. A font that fails to load
 * is recorded with an empty family, so the same code or the same bytes are not tried again.
 */
#include "FontFamilies.h"

#include "ConfigBase.h"
#include "Resource.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMutex>
#include <QtGui/QFontDatabase>
#include <QtQml/QQmlEngine>

namespace {

struct sRegistered
{
    QString mFamily;
    QByteArray mDigest; // of a resource's bytes
};

struct sRegistry
{
    QMutex mMutex;
    QHash<QString, sRegistered> mByUrl;
    // Counts attempts, so a font that failed to load is included.
    int mRegistrations = 0;
};

sRegistry &Registry()
{
    static sRegistry registry;
    return registry;
}

// Qt reports a failed registration as id -1, which becomes an empty family here.
QString FirstFamily(int id)
{
    const QStringList families
        = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

const QString kBuiltInPrefix = QStringLiteral("qrc:/");
const QString kResourcePrefix = QStringLiteral("fontres:/");

// Registry lock held.
QString RegisterBuiltInLocked(sRegistry &registry, const QString &code)
{
    const QString url = kBuiltInPrefix + code;
    const auto found = registry.mByUrl.constFind(url);
    if (found != registry.mByUrl.constEnd())
        return found->mFamily;
    ++registry.mRegistrations;
    const QString family
        = FirstFamily(QFontDatabase::addApplicationFont(QStringLiteral(":/") + code));
    registry.mByUrl.insert(url, {family, QByteArray()});
    return family;
}

} // namespace

void cFontFamilies::RegisterQmlType()
{
    qmlRegisterSingletonType<cFontFamilies>(
        "FontFamiliesSingleton", 1, 0, "FontFamilies",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new cFontFamilies; });
}

QString cFontFamilies::of(const QString &url) const
{
    sRegistry &registry = Registry();
    // Held through the registration too, so two threads asking for the same new font cannot both
    // register it. The helper must not lock again, as a QMutex is not recursive.
    QMutexLocker lock(&registry.mMutex);
    const auto found = registry.mByUrl.constFind(url);
    if (found != registry.mByUrl.constEnd())
        return found->mFamily;
    // A bare "qrc:/" has no code and gives an empty text, as does an unknown "fontres:/" URL,
    // whose bytes are not available here.
    if (url.startsWith(kBuiltInPrefix) && url.size() > kBuiltInPrefix.size())
        return RegisterBuiltInLocked(registry, url.mid(kBuiltInPrefix.size()));
    return QString();
}

void cFontFamilies::prepare(QObject *configuration) const
{
    const auto *config = qobject_cast<const cConfigBase *>(configuration);
    if (!config)
        return;
    QQmlObjectListModel<cResource> *resources = config->GetResources();
    for (int row = 0; row < resources->size(); ++row) {
        // Resources of other types cast to null and are passed over.
        if (const auto *font = qobject_cast<const cFontResource *>(resources->get(row)))
            RegisterResource(font->GetResourceId(), font->GetData());
    }
}

bool cFontFamilies::RegisterBuiltIn(const QStringList &codes)
{
    sRegistry &registry = Registry();
    QMutexLocker lock(&registry.mMutex);
    bool all = true;
    // The call stands before "&& all" because short-circuiting would otherwise skip the codes
    // after a failed one.
    for (const QString &code : codes)
        all = !RegisterBuiltInLocked(registry, code).isEmpty() && all;
    return all;
}

QString cFontFamilies::RegisterResource(const QString &id, const QByteArray &data)
{
    const QString url = kResourcePrefix + id;
    // Hashed before the lock is taken, so other threads do not wait while a large font is
    // digested.
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    sRegistry &registry = Registry();
    QMutexLocker lock(&registry.mMutex);
    const auto found = registry.mByUrl.constFind(url);
    // Different bytes under a known id fall through and replace the entry, so later lookups give
    // the new family.
    if (found != registry.mByUrl.constEnd() && found->mDigest == digest)
        return found->mFamily;
    QString family;
    // Empty data never reaches the font database, but is still recorded, with an empty family.
    if (!data.isEmpty()) {
        ++registry.mRegistrations;
        family = FirstFamily(QFontDatabase::addApplicationFontFromData(data));
    }
    registry.mByUrl.insert(url, {family, digest});
    return family;
}

int cFontFamilies::RegistrationCount()
{
    sRegistry &registry = Registry();
    QMutexLocker lock(&registry.mMutex);
    return registry.mRegistrations;
}
