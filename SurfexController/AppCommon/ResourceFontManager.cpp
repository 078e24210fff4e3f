/*
 * Answers the network requests of the QML engine without touching a network. Font URLs are looked
 * up in the current configuration and answered from memory, built-in resources go to the base
 * class, and other schemes get an error reply. A reply holds its whole content from the start and
 * signals completion from the event loop, after which the reader drains it through readData.
 */
#include "ResourceFontManager.h"

#include "ConfigBase.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkRequest>

const QMap<QString, QString> FontCodeToFamily = {
    {QStringLiteral("amaticsc"), QStringLiteral("Amatic SC")},
    {QStringLiteral("andada"), QStringLiteral("Andada")},
    {QStringLiteral("anticsans"), QStringLiteral("Antic Sans")},
    {QStringLiteral("belgrano"), QStringLiteral("Belgrano")},
    {QStringLiteral("blackhansans"), QStringLiteral("Black Han Sans")},
    {QStringLiteral("breeserif"), QStringLiteral("Bree Serif")},
    {QStringLiteral("crimsontext"), QStringLiteral("Crimson Text")},
    {QStringLiteral("encodesans"), QStringLiteral("Encode Sans")},
    {QStringLiteral("exo2"), QStringLiteral("Exo 2")},
    {QStringLiteral("fjordone"), QStringLiteral("Fjord One")},
    {QStringLiteral("glegoo"), QStringLiteral("Glegoo")},
    {QStringLiteral("ibmplexmono"), QStringLiteral("IBM Plex Mono")},
    {QStringLiteral("koho"), QStringLiteral("Ko-Ho")},
    {QStringLiteral("lato"), QStringLiteral("Lato")},
    {QStringLiteral("martelsans"), QStringLiteral("Martel Sans")},
    {QStringLiteral("mina"), QStringLiteral("Mina")},
    {QStringLiteral("poiretone"), QStringLiteral("Poiret One")},
    {QStringLiteral("shadowsintolight"), QStringLiteral("Shadows Into Light")},
};

const QString DefaultFontCode = QStringLiteral("lato");

// cResourceFontManager

cResourceFontManager::cResourceFontManager(QObject *application)
    : QNetworkAccessManager(nullptr)
    , mApplication(application)
{ }

// For a font URL the operation and the outgoing data are ignored: whatever was asked, the reply
// carries the font bytes.
QNetworkReply *cResourceFontManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("fontres")) {
        // The path of "fontres:/abc" is "/abc", and dropping the slash leaves the id "abc". Full
        // decoding turns percent escapes back into the characters of the id.
        const QString id = url.path(QUrl::FullyDecoded).mid(1);
        // Stays empty when there is no current configuration or no font with this id; the reply
        // then finishes without an error and with no bytes.
        QByteArray data;
        if (const cConfigBase *config = cConfigBase::CurrentConfigOf(mApplication)) {
            if (const cFontResource *font = config->FindFontResource(id))
                data = font->GetData();
        }
        return new cResourceFontReply(data, url, this);
    }
    if (scheme == QLatin1String("qrc"))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    // Nothing the engine loads for a configuration comes from outside the program.
    return new cResourceFontReply(
        QNetworkReply::ProtocolUnknownError,
        QStringLiteral("Only built-in and configuration fonts are loaded"), url, this);
}

// cResourceFontReply

cResourceFontReply::cResourceFontReply(const QByteArray &data, const QUrl &url, QObject *parent)
    : QNetworkReply(parent)
    , mData(data)
    , mPosition(0)
{
    setUrl(url);
    setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("font/ttf"));
    setHeader(QNetworkRequest::ContentLengthHeader, qint64(mData.size()));
    // Deferred to the event loop, because the caller can connect to finished() only once it holds
    // the reply. With the reply as context, nothing runs if it is deleted first.
    QTimer::singleShot(0, this, &cResourceFontReply::Complete);
}

cResourceFontReply::cResourceFontReply(QNetworkReply::NetworkError error, const QString &errorText,
                                       const QUrl &url, QObject *parent)
    : QNetworkReply(parent)
    , mPosition(0)
{
    setUrl(url);
    setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Set at once, so error() is right even before the signals. These follow from the event loop,
    // errorOccurred before finished.
    setError(error, errorText);
    QTimer::singleShot(0, this, [this, error]() {
        Q_EMIT errorOccurred(error);
        Complete();
    });
}

void cResourceFontReply::Complete()
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    Q_EMIT finished();
}

// The device is opened unbuffered, so the unread bytes are all in mData and no buffer of the base
// class has to be added.
qint64 cResourceFontReply::bytesAvailable() const
{
    return mData.size() - mPosition;
}

qint64 cResourceFontReply::readData(char *data, qint64 maxSize)
{
    // Reports the end of the data, for an empty font on the first read already. Ten bytes read
    // with a maxSize of 4 come as 4, 4 and 2, then -1.
    if (mPosition >= mData.size())
        return -1;
    const qint64 count = qMin(maxSize, cResourceFontReply::bytesAvailable());
    memcpy(data, mData.constData() + mPosition, size_t(count));
    mPosition += count;
    return count;
}

// cResourceFontManagerFactory

cResourceFontManagerFactory::cResourceFontManagerFactory(cResourceFontManager *manager)
    : mManager(manager)
{ }

cResourceFontManagerFactory::~cResourceFontManagerFactory() = default;

QNetworkAccessManager *cResourceFontManagerFactory::create(QObject *)
{
    return mManager;
}
