#pragma once

#include "Widget.h"

class cColourProperty;
class cComboProperty;
class cFloatProperty;
class cFontProperty;
class cSizeFractionProperty;
class cTextBlockProperty;

Q_MOC_INCLUDE("FontProperty.h")

// A fixed text on a layout: a label, a caption, a heading. The text either
// scales itself to the largest size that fits the widget or is drawn at a
// fixed size with optional word wrapping, on an optional background with a
// border and rounded corners, inside a margin. The widget holds the settings;
// its item (TextWidget.qml) draws. Not bound to any console.
class cTextWidget : public cWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(int textAlignment READ textAlignment NOTIFY textAlignmentChanged)
    Q_PROPERTY(
        int textVerticalAlignment READ textVerticalAlignment NOTIFY textVerticalAlignmentChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(QString backgroundColour READ backgroundColour NOTIFY backgroundColourChanged)
    Q_PROPERTY(QString borderColour READ borderColour NOTIFY borderColourChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(float margin READ margin NOTIFY marginChanged)
    Q_PROPERTY(bool scaleToFit READ scaleToFit NOTIFY scaleToFitChanged)
    Q_PROPERTY(float fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(int wrapMode READ wrapMode NOTIFY wrapModeChanged)
    Q_PROPERTY(float borderSize READ borderSize NOTIFY borderSizeChanged)

public:
    cTextWidget(int widgetId, QObject *parent, const cConfigBase &config);
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    QString text() const;
    QString textColour() const;
    // Qt alignment flags: 1 left, 2 right, 4 centre; 32 top, 64 bottom, 128 centre.
    int textAlignment() const;
    int textVerticalAlignment() const;
    cFontProperty *textFont() const { return mFont; }
    QString backgroundColour() const;
    QString borderColour() const;
    float cornerRadius() const;
    float margin() const;
    bool scaleToFit() const;
    float fontSize() const;
    // QML text wrap modes: 0 none, 4 at word boundaries.
    int wrapMode() const;
    // "Border Scale" while the text scales to fit, "Border Size" at a fixed size.
    float borderSize() const;

public Q_SLOTS:
    void SetPropertyVisibility();

Q_SIGNALS:
    void textChanged();
    void textColourChanged();
    void textAlignmentChanged();
    void textVerticalAlignmentChanged();
    void textFontChanged();
    void backgroundColourChanged();
    void borderColourChanged();
    void cornerRadiusChanged();
    void marginChanged();
    void scaleToFitChanged();
    void fontSizeChanged();
    void wrapModeChanged();
    void borderSizeChanged();

private:
    QString SelectedKey(const QStringList &keys, const cComboProperty *combo) const;

    QStringList mAlignmentKeys;
    QStringList mVerticalAlignmentKeys;
    QStringList mScaleModeKeys;
    QStringList mWrapModeKeys;
    cTextBlockProperty *mText;
    cColourProperty *mTextColour;
    cComboProperty *mAlign;
    cComboProperty *mAlignVertical;
    cFontProperty *mFont;
    cColourProperty *mBackgroundColour;
    cSizeFractionProperty *mRadius;
    cSizeFractionProperty *mMargin;
    cComboProperty *mScaleMode;
    cFloatProperty *mFontSize;
    cComboProperty *mWrapMode;
    cColourProperty *mBorderColour;
    cFloatProperty *mBorderSize;
    cFloatProperty *mBorderScale;
};
