/*
 * Drives UiStore through its setters and checks the state it then holds: the starting values, the
 * tool in effect, the single open popover and the number of notifications a change brings.
 */
#include "app/ui/uistore.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;

class tst_UiStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void spaceMakesTheHand();
    void popovers();
    void toolNames();
};

void tst_UiStore::initialState()
{
    UiStore ui;
    QCOMPARE(ui.get().tool, Tool::Select);
    QVERIFY(!ui.get().spaceHeld);
    QVERIFY(!ui.get().popover.isOpen());
    QVERIFY(!ui.get().dialog);
    QVERIFY(!ui.get().inlineEdit);
}

void tst_UiStore::spaceMakesTheHand()
{
    UiStore ui;
    ui.setTool(Tool::Line);
    ui.setSpaceHeld(true);
    // Holding space overrides only the effective tool. The chosen one stays stored, so releasing
    // the key brings Line back without setting it again.
    QCOMPARE(ui.get().effectiveTool(), Tool::Hand);
    ui.setSpaceHeld(false);
    QCOMPARE(ui.get().effectiveTool(), Tool::Line);
}

void tst_UiStore::popovers()
{
    UiStore ui;
    int notified = 0;
    const Subscription sub = ui.subscribe([&] { ++notified; });

    ui.closePopover();
    QCOMPARE(notified, 0); // nothing was open

    // Holding the old state keeps it alive, so the comparison below shows that a change puts a new
    // state object in place.
    const UiStateRef before = ui.getState();
    ui.openPopover(PopoverRequest::card(u"c1"_s, PopoverRequest::Focus::Title));
    QCOMPARE(notified, 1);
    QVERIFY(ui.getState() != before);
    QCOMPARE(ui.get().popover.cardId, u"c1"_s);

    // Leaves the focus out, so a toggle without one still closes the popover that was opened on
    // its title.
    const auto isCardOne = [](const PopoverRequest &p) {
        return p.kind == PopoverRequest::Kind::Card && p.cardId == u"c1";
    };
    ui.togglePopover(PopoverRequest::card(u"c1"_s), isCardOne);
    QVERIFY(!ui.get().popover.isOpen());
    ui.togglePopover(PopoverRequest::card(u"c1"_s), isCardOne);
    QVERIFY(ui.get().popover.isOpen());

    // Another popover replaces the open one: at most one is open.
    ui.togglePopover(PopoverRequest::simple(PopoverRequest::Kind::Help),
                     [](const PopoverRequest &p) { return p.kind == PopoverRequest::Kind::Help; });
    QCOMPARE(ui.get().popover.kind, PopoverRequest::Kind::Help);
    // One each for the opening, the closing, the reopening and the replacement, which does not
    // notify separately for the popover it closes.
    QCOMPARE(notified, 4);
}

void tst_UiStore::toolNames()
{
    for (Tool t : {Tool::Select, Tool::Hand, Tool::Arrow, Tool::Line})
        QCOMPARE(toolFromName(toolName(t)), std::optional<Tool>(t));
    QCOMPARE(toolName(Tool::Arrow), u"arrow"_s);
    // An unknown name gives no value rather than a default tool.
    QVERIFY(!toolFromName(u"pen"));
}

QTEST_GUILESS_MAIN(tst_UiStore)
#include "tst_uistore.moc"
