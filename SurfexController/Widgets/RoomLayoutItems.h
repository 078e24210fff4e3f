#pragma once

#include "ZKNetWidgetClientInterface.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <list>
#include <string>
#include <utility>

class cConnectionUnit;
class cZKNetBooleanSwitchDriver;
class cZKNetWidget;

// What the rooms view draws: one tile per room cell, a label per room, the
// border lines between rooms, and a partition button per pair of neighbouring
// rooms. Coordinates are in cells from the top-left corner of the plan.

class cRoomTile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x CONSTANT)
    Q_PROPERTY(int y READ y CONSTANT)
    Q_PROPERTY(int room READ room CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)

public:
    cRoomTile(int x, int y, int room, const QColor &colour, QObject *parent = nullptr);
    int x() const { return mX; }
    int y() const { return mY; }
    int room() const { return mRoom; }
    QColor colour() const { return mColour; }
    // Stores the colour and always notifies.
    void SetColour(const QColor &colour);

Q_SIGNALS:
    void colourChanged();

private:
    int mX;
    int mY;
    int mRoom;
    QColor mColour;
};

class cRoomLabel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF extent READ extent CONSTANT)
    Q_PROPERTY(int room READ room CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    cRoomLabel(const QRectF &extent, int room, const QString &text, const QColor &colour,
               QObject *parent = nullptr);
    QRectF extent() const { return mExtent; }
    int room() const { return mRoom; }
    QColor colour() const { return mColour; }
    QString text() const { return mText; }

Q_SIGNALS:
    void colourChanged();

private:
    QRectF mExtent;
    int mRoom;
    QString mText;
    QColor mColour;
};

class cRoomBorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF extent READ extent CONSTANT)

public:
    explicit cRoomBorder(const QRectF &extent, QObject *parent = nullptr);
    QRectF extent() const { return mExtent; }

private:
    QRectF mExtent;
};

// A partition button: it follows the processor's room-divider switch between
// its two rooms through its own driver and switches it when touched. Its link
// commands report a failed link to the rooms widget.
class cRoomLink : public QObject, public SurfexController::cZKNetWidgetClientInterface
{
    Q_OBJECT
    Q_PROPERTY(int roomLow READ roomLow CONSTANT)
    Q_PROPERTY(int roomHigh READ roomHigh CONSTANT)
    Q_PROPERTY(float x READ x CONSTANT)
    Q_PROPERTY(float y READ y CONSTANT)
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    cRoomLink(int roomLow, int roomHigh, float x, float y, cZKNetWidget *owner, QObject *parent);
    ~cRoomLink() override;

    int roomLow() const { return mRoomLow; }
    int roomHigh() const { return mRoomHigh; }
    float x() const { return mX; }
    float y() const { return mY; }
    bool value() const;
    void setValue(bool value);

    // Called with the router's registry lock held.
    void CreateLinkDriver(const std::string &baseName);
    void DeleteLinkDriver();
    cZKNetBooleanSwitchDriver *GetDriver() const { return mDriver; }
    std::string LinkPath() const;
    void BuildLinkPath(cConnectionUnit *unit);
    // Withdraws the link of the last answer and forgets the answer.
    void WithdrawLink();
    void NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters) override;

Q_SIGNALS:
    void valueChanged();

private:
    int mRoomLow;
    int mRoomHigh;
    float mX;
    float mY;
    cZKNetWidget *mOwner;
    cZKNetBooleanSwitchDriver *mDriver = nullptr;
    std::list<std::pair<std::string, unsigned long>> mAnswer;
};
