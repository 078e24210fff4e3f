#pragma once

#include "Widget.h"

class cColourProperty;
class cComboProperty;
class cImageProperty;
class cIntProperty;

// One picture on a layout: an image resource of the configuration or a
// built-in picture, at an opacity, optionally letterboxed to the picture's own
// aspect ratio and, for pictures the configuration marks as recolourable,
// repainted in a chosen colour. Its item is GeneralImage.qml. Not bound to any
// console.
class cImageWidget : public cWidget
{
    Q_OBJECT
    Q_PROPERTY(QString imageIdentifier READ imageIdentifier NOTIFY imageIdentifierChanged)
    Q_PROPERTY(QString colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(float opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(bool useImageAspectRatio READ useImageAspectRatio NOTIFY useImageAspectRatioChanged)

public:
    cImageWidget(int widgetId, QObject *parent, const cConfigBase &config);
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    QString imageIdentifier() const;
    QString colour() const;
    // "Opacity" in percent as a fraction: 100 gives 1.
    float opacity() const;
    bool useImageAspectRatio() const;

Q_SIGNALS:
    void imageIdentifierChanged();
    // The picture behind the unchanged id was added, removed or replaced.
    void imageChanged();
    void colourChanged();
    void opacityChanged();
    void useImageAspectRatioChanged();

private Q_SLOTS:
    void SetPropertyVisibility();

private:
    cConfigBase &mConfiguration;
    cImageProperty *mImage;
    cColourProperty *mColour;
    cIntProperty *mOpacity;
    cComboProperty *mUseImageRatio;
};
