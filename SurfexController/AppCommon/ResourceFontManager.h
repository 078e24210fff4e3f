#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlNetworkAccessManagerFactory>

// The built-in fonts: font code to family, ordered by code. Each code is also
// the resource path of the font file (":/" + code), so "qrc:/" + code is its URL.
extern const QMap<QString, QString> FontCodeToFamily;
// The font with which widgets start: "lato".
extern const QString DefaultFontCode;

// The network access manager of the QML engine. It serves "fontres:/<id>" from
// the font resources of the application's current configuration and "qrc:"
// URLs from the program's own resources. Every other scheme gets an error
// reply: a configuration can make the program fetch nothing from anywhere.
class cResourceFontManager : public QNetworkAccessManager
{
public:
    explicit cResourceFontManager(QObject *application);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    QObject *mApplication;
};

// A reply that is complete when it arrives: the bytes of a font (shared with
// the font resource), or an error without any.
class cResourceFontReply : public QNetworkReply
{
    Q_OBJECT

public:
    cResourceFontReply(const QByteArray &data, const QUrl &url, QObject *parent);
    // A finished reply carrying an error and no data.
    cResourceFontReply(QNetworkReply::NetworkError error, const QString &errorText, const QUrl &url,
                       QObject *parent);

    qint64 bytesAvailable() const override;
    void abort() override { }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void Complete();

    QByteArray mData;
    qint64 mPosition;
};

// Hands the one font manager to the QML engine, whatever the parent asked for.
class cResourceFontManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit cResourceFontManagerFactory(cResourceFontManager *manager);
    ~cResourceFontManagerFactory() override;
    QNetworkAccessManager *create(QObject *parent) override;

private:
    cResourceFontManager *mManager;
};
