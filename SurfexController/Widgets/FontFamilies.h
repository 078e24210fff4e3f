#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

// The font families of the fonts the widget views draw with, by the URL that
// names the font: "qrc:/<code>" for a built-in font (its file is ":/<code>"),
// "fontres:/<id>" for a font resource of the configuration. Each font is
// registered with the font database once, and before the items that use it
// are made: the built-in ones at start, a configuration's ones when its
// content is about to be created. A registration while text items are alive
// makes Qt lay their text out again, on the render thread too.
//
// Registered as the singleton FontFamilies of "FontFamiliesSingleton" 1.0 when
// the application object is made (wherever widgets are); the views'
// "font.family" is FontFamilies.of(url).
class cFontFamilies : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The family of the font the URL names; an empty text when there is none.
    // A built-in font not registered yet is registered now.
    Q_INVOKABLE QString of(const QString &url) const;
    // Registers the font resources of the configuration (a cConfigBase) that
    // are not registered yet.
    Q_INVOKABLE void prepare(QObject *configuration) const;

    // Registers built-in fonts by code, once each; false when one is missing.
    static bool RegisterBuiltIn(const QStringList &codes);
    // Registers a configuration's font under "fontres:/<id>", once per id and
    // bytes: the same bytes under the same id are not registered again.
    static QString RegisterResource(const QString &id, const QByteArray &data);
    // The singleton for QML (done when the application object is made, see
    // Widget.cpp).
    static void RegisterQmlType();
    // How many registrations with the font database were made.
    static int RegistrationCount();
};
