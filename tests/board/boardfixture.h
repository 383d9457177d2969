#pragma once

#include "app/board/gestures/boardinteraction.h"
#include "app/board/scene/boardscene.h"
#include "app/board/scene/carditem.h"
#include "app/board/scene/edgelayer.h"
#include "app/board/scene/inlineeditor.h"
#include "app/board/view/boardview.h"
#include "app/store/docedit.h"
#include "app/ui/uistore.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QTest>

namespace Kasumiba::Test {

// A small plot: c1 with five tags, c2 to its right, c3 below, c-4 with a tag whose id has a
// dash; a main line c1 → c2, a reference c1 → c3, an if route c2 → c3, a disabled one
// c3 → c-4 and one to a card that does not exist.
inline DocRef boardPlot()
{
    return plotFrom(
        R"([{"id":"c1","eventNo":"#01","title":"差出人のない手紙","body":"港町の郵便局で働く澪","tagIds":["t1","t2","t3","t4","t5"],"x":0,"y":0},
            {"id":"c2","eventNo":"#02","title":"灯台へ向かう","body":"","color":"teal","x":400,"y":0},
            {"id":"c3","eventNo":"#03","title":"","body":"灯台守","x":0,"y":400},
            {"id":"c-4","eventNo":"#04","title":"四","body":"","tagIds":["t-x"],"x":400,"y":400}])",
        R"([{"id":"e1","from":"c1","to":"c2","type":"main"},
            {"id":"e2","from":"c1","to":"c3","type":"reference","directed":false},
            {"id":"e3","from":"c2","to":"c3","type":"if"},
            {"id":"e4","from":"c3","to":"c-4","type":"branch","disabled":true},
            {"id":"e5","from":"c2","to":"gone","type":"main"}])",
        "[]",
        R"([{"id":"t1","name":"澪","color":"blue"},{"id":"t2","name":"港町","color":"yellow"},
            {"id":"t3","name":"伏線","color":"gray"},{"id":"t4","name":"灯台","color":"orange"},
            {"id":"t5","name":"不安","color":"violet"},{"id":"t-x","name":"決意","color":"red"}])");
}

// The same plot without its connections.
inline DocRef unconnectedBoardPlot()
{
    return withDocument(boardPlot(), [](PlotDocument &doc) { doc.connections = {}; });
}

// A shown, active board over a store holding one clean plot at the home view, with the
// start-up's draft-ended callback.
struct BoardFixture
{
    explicit BoardFixture(const DocRef &doc = boardPlot(), QSize size = {1000, 760})
    {
        fixture.load(doc);
        fixture.store.setView({80, 80, 1});
        fixture.store.onDraftEnded([this] {
            if (ui.get().inlineEdit)
                ui.setInlineEdit(std::nullopt);
        });
        view.resize(size);
        view.show();
        view.activateWindow();
        QApplication::setActiveWindow(&view);
        (void)QTest::qWaitForWindowActive(&view);
        settle();
    }

    // Lets queued item updates and paints run.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    BoardScene &scene() const { return *view.boardScene(); }
    CardItem *card(const QString &id) const { return scene().cardItem(id); }
    EdgeLayer &edges() const { return *scene().edgeLayer(); }
    InlineEditor *editor() const { return scene().inlineEditor(); }
    QPoint canvasPoint(QPointF board) const { return view.worldTransform().map(board).toPoint(); }
    QPoint partPoint(const QString &cardId, CardPart part, const QString &tagId = {}) const
    {
        return canvasPoint(card(cardId)->partSceneRect(part, tagId).center());
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view.viewport(), button, {}, at);
        settle();
    }

    StoreFixture fixture;
    UiStore ui;
    BoardView view{fixture.store, ui};
};

} // namespace Kasumiba::Test
