// The PEQ graph's paint (from its cached curves, and with every band
// recomputed after a resize) against drawing the same eight filled polygons
// and polylines with a bare QPainter; a 16 x 16 plan of 16 rooms rebuilt
// (tiles, labels, borders, buttons) against making, inserting and deleting the
// same 256 tiles by hand.

#include "BenchSupport.h"
#include "BrixPEQPaintedItem.h"
#include "ConfigTestKit.h"
#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRoomsWidget.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

namespace {

cPlainTestConfig *gConfig = nullptr;

struct sGraph
{
    sGraph()
        : widget(static_cast<cZKNetPEQWidgetTessel *>(
            cZKNetPEQWidgetTessel::Create(1, nullptr, *gConfig)))
        , image(1024, 600, QImage::Format_ARGB32_Premultiplied)
    {
        item.setSize(QSizeF(1024, 600));
        item.SetPeqWidget(widget.get());
        item.UpdateCurves();
    }
    std::unique_ptr<cZKNetPEQWidgetTessel> widget;
    cBrixPEQPaintedItem item;
    QImage image;
};

void BM_PEQPaint(benchmark::State &state)
{
    sGraph graph;
    for (auto _ : state) {
        graph.item.ScheduleRenderUpdate();
        graph.image.fill(Qt::black);
        QPainter painter(&graph.image);
        graph.item.paint(&painter);
    }
}
BENCHMARK(BM_PEQPaint)->Unit(benchmark::kMillisecond);

void BM_PEQPaintAfterResize(benchmark::State &state)
{
    sGraph graph;
    for (auto _ : state) {
        graph.item.ScheduleFullUpdate();
        graph.image.fill(Qt::black);
        QPainter painter(&graph.image);
        graph.item.paint(&painter);
    }
}
BENCHMARK(BM_PEQPaintAfterResize)->Unit(benchmark::kMillisecond);

void BM_BarePolylines(benchmark::State &state)
{
    sGraph graph;
    std::vector<QPolygonF> curves;
    for (int band = 0; band < 8; ++band)
        curves.push_back(QPolygonF(graph.item.BandCurve(band)));
    curves.push_back(QPolygonF(graph.item.CombinedCurve()));
    for (auto _ : state) {
        graph.image.fill(Qt::black);
        QPainter painter(&graph.image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const QPolygonF &curve : curves) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 255, 0, 100));
            painter.drawPolygon(curve, Qt::OddEvenFill);
        }
        painter.setBrush(Qt::NoBrush);
        for (const QPolygonF &curve : curves) {
            painter.setPen(QPen(Qt::green, 1));
            painter.drawPolyline(curve.constData(), int(curve.size()) - 2);
        }
    }
}
BENCHMARK(BM_BarePolylines)->Unit(benchmark::kMillisecond);

std::vector<int> SixteenRooms()
{
    std::vector<int> cells(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            cells[y * 16 + x] = (y / 4) * 4 + x / 4;
    return cells;
}

void BM_RoomsRebuild100(benchmark::State &state)
{
    std::unique_ptr<cZKNetRoomsWidget> rooms(
        static_cast<cZKNetRoomsWidget *>(cZKNetRoomsWidget::Create(2, nullptr, *gConfig)));
    const std::vector<int> cells = SixteenRooms();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            rooms->SetCellGrid(cells);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}
BENCHMARK(BM_RoomsRebuild100)->Unit(benchmark::kMillisecond);

void BM_TilesByHand100(benchmark::State &state)
{
    QObject owner;
    auto *model = new QQmlObjectListModel<cRoomTile>(&owner, QByteArray(), QByteArray());
    const std::vector<int> cells = SixteenRooms();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            for (int row = 0; row < model->count(); ++row)
                model->get(row)->deleteLater();
            model->clear();
            QList<cRoomTile *> tiles;
            for (int c = 0; c < 256; ++c)
                tiles.append(new cRoomTile(c % 16, c / 16, cells[c], QColor(Qt::red)));
            model->appendItems(tiles);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}
BENCHMARK(BM_TilesByHand100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    CreateRegistryRouter();
    int result = 1;
    {
        cPlainTestConfig config;
        gConfig = &config;
        // The graph also draws its grid (about 30 lines) and the combined
        // curve's fill and line: measured at 3x the bare curves, so 4x at most
        // from the cache and after a resize (the band evaluation is small
        // beside the antialiased fills).
        SurfexBench::AddRatio("BM_PEQPaint", "BM_BarePolylines", 4.0);
        SurfexBench::AddRatio("BM_PEQPaintAfterResize", "BM_BarePolylines", 4.0);
        // A whole rebuild searches every rectangle of every room for its label
        // (exhaustively, 16 rooms on 32 x 32 half-cells) and builds borders and
        // buttons: measured at about 21x the bare tiles, so 30x at most.
        SurfexBench::AddRatio("BM_RoomsRebuild100", "BM_TilesByHand100", 30.0);
        result = SurfexBench::Main(argc, argv);
        gConfig = nullptr;
    }
    DestroyRegistryRouter();
    return result;
}
