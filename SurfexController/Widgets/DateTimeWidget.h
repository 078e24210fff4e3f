#pragma once

#include "ComboProperty.h"
#include "Widget.h"

class cColourProperty;
class cFontProperty;
class cSizeFractionProperty;
class cStringProperty;

Q_MOC_INCLUDE("FontProperty.h")

// A clock on a layout: the local time, the date, or both, as a digital clock
// with a date line, an analogue clock with hands and an optional date, or a
// date line alone. The clock runs in the widget's item (DateTimeWidget.qml);
// this class holds the face, the time and date patterns (Qt date-time format
// patterns) and the colours. Not bound to any console.
class cDateTimeWidget : public cWidget
{
    Q_OBJECT
    Q_PROPERTY(QString faceFormat READ faceFormat NOTIFY faceFormatChanged)
    Q_PROPERTY(QString timeFormat READ timeFormat NOTIFY timeFormatChanged)
    Q_PROPERTY(QString dateFormat READ dateFormat NOTIFY selectedDateFormatChanged)
    Q_PROPERTY(cFontProperty *font READ font NOTIFY fontChanged)
    Q_PROPERTY(QString colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(QString backgroundColour READ backgroundColour NOTIFY backgroundColourChanged)
    Q_PROPERTY(QString borderColour READ borderColour NOTIFY borderColourChanged)
    Q_PROPERTY(bool showBorder READ showBorder NOTIFY showBorderChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)

public:
    cDateTimeWidget(int widgetId, QObject *parent, const cConfigBase &config);
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);

    // The option tables, (display text, key); made once, shared by every clock.
    static const tComboOptionTable &FaceTable();
    static const tComboOptionTable &DigitalTimeTable();
    static const tComboOptionTable &AnalogueTimeTable();
    static const tComboOptionTable &DateFormatTable();

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    QString faceFormat() const;
    // The digital face's pattern on the digital face, the analogue one on the others.
    QString timeFormat() const;
    // The date pattern; the custom text when the "custom" row is chosen.
    QString dateFormat() const;
    cFontProperty *font() const { return mFont; }
    QString colour() const;
    QString backgroundColour() const;
    QString borderColour() const;
    bool showBorder() const;
    float cornerRadius() const;

public Q_SLOTS:
    void SetPropertyVisibility();

Q_SIGNALS:
    void faceFormatChanged();
    void timeFormatChanged();
    void selectedDateFormatChanged();
    void fontChanged();
    void colourChanged();
    void backgroundColourChanged();
    void borderColourChanged();
    void showBorderChanged();
    void cornerRadiusChanged();

private:
    cColourProperty *mColour;
    cColourProperty *mBackgroundColour;
    cColourProperty *mBorderColour;
    cComboProperty *mFaceFormat;
    cComboProperty *mDigitalTime;
    cComboProperty *mAnalogueTime;
    cComboProperty *mDateFormat;
    cStringProperty *mCustomDateFormat;
    cComboProperty *mShowBorder;
    cFontProperty *mFont;
    cSizeFractionProperty *mRadius;
};
