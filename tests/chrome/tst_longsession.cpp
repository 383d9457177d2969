#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/view/boardview.h"
#include "app/chrome/frame/appframe.h"
#include "app/platform/automation.h"
#include "app/platform/poolwork.h"
#include "app/ui/uistore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QtTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

DocRef twoCards()
{
    return plotFrom(R"([{"id":"a","eventNo":"#01","title":"手紙","body":"港町","x":0,"y":0},
                        {"id":"b","eventNo":"#02","title":"灯台","body":"","x":400,"y":0}])",
                    R"([{"id":"e1","from":"a","to":"b","type":"main"}])");
}

// Documents of a session, watched without being held.
struct Watched
{
    std::vector<std::weak_ptr<const PlotDocument>> docs;
    void add(const DocRef &doc) { docs.emplace_back(doc); }
    qsizetype alive() const
    {
        qsizetype n = 0;
        for (const auto &doc : docs)
            n += doc.expired() ? 0 : 1;
        return n;
    }
};

// The whole frame over a store holding one clean plot, shown at the window's size.
struct Frame
{
    explicit Frame(const DocRef &doc)
    {
        fixture.load(doc);
        fixture.store.setView({80, 80, 1});
        frame.resize(1440, 900);
        frame.show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    BoardView &board() const { return *frame.board(); }
    QPoint cardBody(const QString &id) const
    {
        const QRectF body = board().boardScene()->cardItem(id)->partSceneRect(CardPart::Body);
        return board().worldTransform().map(body.center()).toPoint();
    }
    // A drag in a few steps, with real mouse events on the canvas.
    void drag(QPoint from, QPoint to)
    {
        QWidget *canvas = board().viewport();
        auto send
            = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
                  QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, {});
                  QApplication::sendEvent(canvas, &event);
              };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 3; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 3, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    Test::FakePlatform platform;
    Test::StoreFixture fixture;
    UiStore ui;
    AppFrame frame{fixture.store, ui};
};

} // namespace

// What a long session of the writer's gestures leaves behind on the board.
class tst_LongSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Automation::instance().clear(); }
    void cleanupTestCase() { waitForWorkerPools(); }

    void dragsKeepOnlyTheHistorysDocuments();
};

// Past the history's cap, every drag lets one document go; once the frame and its store are
// gone, nothing holds any of them (no listener, cache or registry keeps a plot).
void tst_LongSession::dragsKeepOnlyTheHistorysDocuments()
{
    auto f = std::make_unique<Frame>(twoCards());
    Watched watched;
    for (int i = 0; i < HISTORY_LIMIT + 40; ++i) {
        const QPoint from = f->cardBody(u"a"_s);
        f->drag(from, from + QPoint(i % 2 ? -60 : 60, 20 * (i % 3) - 20));
        watched.add(f->fixture.doc());
    }
    QCOMPARE(f->fixture.pastSize(), HISTORY_LIMIT);
    // The history and the document shown.
    QCOMPARE(watched.alive(), HISTORY_LIMIT + 1);
    f.reset();
    waitForWorkerPools();
    QCoreApplication::processEvents();
    QCOMPARE(watched.alive(), 0);
}

QTEST_MAIN(tst_LongSession)
#include "tst_longsession.moc"
