/*
 * Assembles the main window and routes its keys. Until the workspace is restored it paints a plain
 * surface; then it builds the board, bars, popovers, dialogs and notices once, and places the main
 * parts by hand on every resize. An application-wide event filter sees keys first: it holds them
 * back during an input method's composition and runs the global Ctrl commands. Other keys go to
 * the focused control and become board commands only when they come back unused. Commands work on
 * the active plot in the workspace store and on the shared interface state.
 */
#include "app/chrome/frame/appframe.h"

#include "app/board/canvas/viewport.h"
#include "app/board/minimap/minimap.h"
#include "app/board/scene/boardscene.h"
#include "app/board/sky/ambientbackground.h"
#include "app/board/view/boardview.h"
#include "app/chrome/dialogs/closetabdialog.h"
#include "app/chrome/dialogs/quitdialog.h"
#include "app/chrome/editors/cardeditor.h"
#include "app/chrome/editors/connectioneditor.h"
#include "app/chrome/editors/laneeditor.h"
#include "app/chrome/frame/shortcutlist.h"
#include "app/chrome/notices/deletenotices.h"
#include "app/chrome/notices/noticestack.h"
#include "app/chrome/popover/popovers.h"
#include "app/chrome/preview/previewchecks.h"
#include "app/chrome/preview/previewfiledialog.h"
#include "app/chrome/tags/filterpopover.h"
#include "app/chrome/tags/tageditor.h"
#include "app/chrome/toolbar/findbar.h"
#include "app/chrome/toolbar/toolbar.h"
#include "app/chrome/toolbar/zoombar.h"
#include "app/chrome/topbar/filemenu.h"
#include "app/chrome/topbar/lightpopover.h"
#include "app/chrome/topbar/topbar.h"
#include "app/model/sample.h"
#include "app/platform/detached.h"
#include "app/platform/previewplatform.h"
#include "app/style/narrow.h"
#include "app/style/style.h"
#include "app/ui/findcontroller.h"
#include "app/ui/tooltable.h"
#include "app/ui/uistore.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

// Qt swaps Control and Meta on macOS, so testing both accepts either physical key there.
bool ctrlHeld(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Ctrl+S, Ctrl+O, Ctrl+T and Ctrl+F work everywhere, even inside a text field.
bool isGlobalKey(const QKeyEvent *event)
{
    if (!ctrlHeld(event))
        return false;
    // Further modifiers do not matter here: Ctrl+Shift+S passes as well, and handleGlobalKey()
    // reads Shift from it.
    const int key = event->key();
    return key == Qt::Key_S || key == Qt::Key_O || key == Qt::Key_T || key == Qt::Key_F;
}

// Windows marks a key that its input method takes for itself with the virtual key 229.
bool inputMethodKey(const QKeyEvent *event)
{
#ifdef Q_OS_WIN
    return event->nativeVirtualKey() == 229;
#else
    Q_UNUSED(event);
    return false;
#endif
}

// Tells whether Space or Enter should be left to the focused widget. The walk up the parents also
// catches a child inside a button, and the actsAsButton property lets a widget of another class
// count as one.
bool actsAsButton(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QTabBar *>(w)
            || w->property("actsAsButton").toBool())
            return true;
    }
    return false;
}

// The top bar and the popovers keep Delete for their own fields and buttons.
bool insideBarOrPopover(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == u"topbar"_s || w->property("popover").toBool())
            return true;
    }
    return false;
}

} // namespace

// Tells whether the focused widget needs plain keys for itself, so that letters are not taken as
// board commands. Sliders, spin boxes and check boxes count too, since they are worked by keys. A
// read-only text field does not, and neither does a null widget, so the board keys work with
// nothing focused.
bool isTypingTarget(const QWidget *widget)
{
    if (!widget)
        return false;
    // Asked first, so that a widget of another class can declare itself a typing target.
    if (widget->property("typingTarget").toBool())
        return true;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSlider *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QCheckBox *>(widget);
}

AppFrame::AppFrame(WorkspaceStore &store, UiStore &ui, QuitAction onQuit, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ui(ui)
    , m_onQuit(std::move(onQuit))
    , m_restored(
          store, [](const WorkspaceState &s) { return s.restored; },
          [this](bool restored) {
              if (restored)
                  buildApplicationArea();
          })
    , m_theme(
          store, [](const WorkspaceState &s) { return s.theme; },
          [this](const QString &theme) { applyTheme(theme); })
{
    setObjectName(m_restored.value() ? u"app"_s : u"boot"_s);
    setFocusPolicy(Qt::StrongFocus);
    applyTheme(m_theme.value());
    // If the workspace was restored before the frame existed, the parts are built here; otherwise
    // the m_restored callback builds them later.
    if (m_restored.value())
        buildApplicationArea();
    qApp->installEventFilter(this);
    // Tells buildApplicationArea() and the destructor that the filter is installed. When the parts
    // were built just above, this installation already comes after theirs.
    m_filtering = true;
}

AppFrame::~AppFrame()
{
    // The bar reads the finder; both go before the stores' other readers.
    delete m_findBar;
    m_finder.reset();
    if (m_filtering)
        qApp->removeEventFilter(this);
    // The scheduled call uses this frame, so it must not run once the frame is gone.
    if (m_sampleFit)
        m_store.scheduler().cancel(m_sampleFit);
    // Pending edits are committed before the flush so that the session being written can include
    // them.
    m_store.commitPendingEdits();
    startDetached(m_store.flushSessionNow(), "the last session write outlives the frame");
}

void AppFrame::buildApplicationArea()
{
    // m_stage doubles as the mark that the parts exist. A second call does nothing, and relayout()
    // and the key handlers test the same pointer before they touch any part.
    if (m_stage)
        return;
    setObjectName(u"app"_s);

    // The sky lies behind everything else of the window, the top bar included.
    m_ambient = new AmbientBackground(m_store, this);
    m_stage = new QWidget(this);
    m_stage->setObjectName(u"stage"_s);
    m_board = new BoardView(m_store, m_ui, m_stage);
    // A click on the board takes the focus out of a text field, so board keys work again.
    m_board->setFocusPolicy(Qt::ClickFocus);
    m_toolbar = new Toolbar(
        m_store, m_ui, [this] { addEventAtCenter(); }, m_stage);
    m_toolbar->setShadowHost(m_stage);
    m_navCluster = new QWidget(m_stage);
    m_navCluster->setObjectName(u"nav-cluster"_s);
    auto *column = new QVBoxLayout(m_navCluster);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(NAV_CLUSTER_GAP);
    // The minimap asks for the canvas size through a function, so it gets the size of the moment
    // and not the one at building time.
    m_minimap = new Minimap(
        m_store, [this] { return canvasSize(); }, m_navCluster);
    m_minimap->setShadowHost(m_stage);
    m_zoomBar = new ZoomBar(m_store, m_ui,
                            {[this](double zoom) { zoomTo(zoom); },
                             [this] {
                                 fitAll();
                             }},
                            m_navCluster);
    m_zoomBar->setShadowHost(m_stage);
    column->addWidget(m_minimap, 0, Qt::AlignRight);
    column->addWidget(m_zoomBar, 0, Qt::AlignRight);

    // The finder has to exist before the find bar, which is given a reference to it. The
    // destructor takes them down in the opposite order.
    m_finder = std::make_unique<FindController>(m_store, m_ui,
                                                [this](const QString &id) { showCard(id); });
    m_findBar = new FindBar(
        m_ui, *m_finder, [this] { m_board->setFocus(Qt::OtherFocusReason); }, m_stage);
    m_findBar->setShadowHost(m_stage);
    connect(m_board->boardScene(), &BoardScene::veilChanged, m_minimap,
            [this] { m_minimap->setVeil(m_board->boardScene()->veil()); });

    m_topbar = new TopBar(m_store, m_ui, fileMenuExtra(), this);

    // The popovers lie above the bars and below the dialogs.
    m_popovers = new Popovers(m_store, m_ui, this, m_board);
    m_popovers->registerContent<CardEditor>(PopoverRequest::Kind::Card);
    m_popovers->registerContent<ConnectionEditor>(PopoverRequest::Kind::Conn);
    m_popovers->registerContent<LaneEditor>(PopoverRequest::Kind::Lane);
    m_popovers->registerContent<TagEditor>(PopoverRequest::Kind::Tag);
    m_popovers->registerContent<FileMenu>(PopoverRequest::Kind::File);
    m_popovers->registerContent<ShortcutList>(PopoverRequest::Kind::Help);
    m_popovers->registerContent<FilterPopover>(PopoverRequest::Kind::Filter);
    // This kind has its own way of closing: the light popover runs its close action if the panel
    // holds one, and otherwise the popover is simply closed.
    m_popovers->registerContent<LightPopover>(PopoverRequest::Kind::Light, [this] {
        if (auto *light = m_popovers->panel()->findChild<LightPopover *>())
            light->runCloseAction();
        else
            m_ui.closePopover();
    });

    // Children are stacked in creation order: the dialogs lie above the bars, the notices
    // above everything.
    // When a dialog closes or a notice goes while it holds the focus, and nothing else can
    // take it back, the board's keys are the ones that count.
    auto *closeTab = new CloseTabDialog(m_store, m_ui, this);
    closeTab->setFocusFallback(m_board);
    // Without a quit action there is nothing to confirm, so no quit dialog is made.
    if (m_onQuit) {
        auto *quit = new QuitDialog(m_store, m_ui, m_onQuit, this);
        quit->setFocusFallback(m_board);
    }
    // Registers itself with the preview's platform; on the desktop nothing asks it anything.
    auto *files = new PreviewFileDialog(this);
    files->setFocusFallback(m_board);
    m_notices = new NoticeStack(m_store, this);
    m_notices->setFocusFallback(m_board);

    // Places the parts before they are shown, so that they do not first appear at a default spot.
    relayout();
    // Ahead of the filters the parts just built installed (the popover panel's takes Escape):
    // keys held back during a composition must reach none of them.
    if (m_filtering)
        qApp->installEventFilter(this);
    // Qt keeps a child hidden when it is created under a parent that is already visible, which is
    // the case when the restore ends after the frame was shown. The find bar, popovers, dialogs
    // and notices are not shown from here.
    for (QWidget *child : std::initializer_list<QWidget *>{m_ambient, m_stage, m_board, m_toolbar,
                                                           m_navCluster, m_topbar})
        child->show();
    update();
}

void AppFrame::applyTheme(const QString &theme)
{
    // The theme is set first because the family read next follows from it.
    Style::instance().setTheme(theme);
    const Family family = Style::instance().family();
    setProperty("theme", theme);
    setProperty("family", family == Family::Dark ? u"dark"_s : u"light"_s);
    // Native parts (scroll bars, slider tracks, text selection) follow the family too.
    QApplication::setPalette(Style::nativePalette(family));
    update();
}

void AppFrame::relayout()
{
    // A resize can arrive while only the boot surface exists.
    if (!m_stage)
        return;
    const QRect area = rect();
    m_ambient->setGeometry(area);
    m_topbar->setGeometry(0, 0, area.width(), TOPBAR_HEIGHT);
    // In a window lower than the top bar the stage gets height 0 and not a negative one.
    m_stage->setGeometry(0, TOPBAR_HEIGHT, area.width(), qMax(0, area.height() - TOPBAR_HEIGHT));
    m_board->setGeometry(BoardView::canvasRectInStage(m_stage->rect()));

    const LayoutMetrics metrics = layoutMetricsForWidth(area.width());
    m_toolbar->setMetrics(metrics);
    QSize bar = m_toolbar->sizeHint();
    // Only layouts with an inset limit the width. A toolbar that asks for 700 on a stage of 600
    // with an inset of 20 gets 580.
    if (metrics.toolbarStageInset > 0)
        bar.setWidth(std::min(bar.width(), m_stage->width() - metrics.toolbarStageInset));
    // Centred across the stage: a bar 600 wide on a stage of 1000 starts at 200. Its vertical
    // place is measured up from the bottom edge.
    m_toolbar->setGeometry((m_stage->width() - bar.width()) / 2,
                           m_stage->height() - metrics.toolbarBottom - bar.height(), bar.width(),
                           bar.height());

    const QSize find = m_findBar->sizeHint();
    m_findBar->setGeometry((m_stage->width() - find.width()) / 2, FIND_BAR_TOP, find.width(),
                           find.height());

    // Visibility is settled before the cluster is measured, since a hidden minimap drops out of
    // the column. activate() then brings the layout up to date at once, so that the size hint
    // below is not the old one.
    m_minimap->setVisible(metrics.minimapVisible);
    m_minimap->refresh();
    m_navCluster->layout()->activate();
    // Raises an invalid hint of -1 to 0.
    const QSize nav = m_navCluster->sizeHint().expandedTo(QSize(0, 0));
    m_navCluster->setGeometry(m_stage->width() - metrics.navClusterRight - nav.width(),
                              m_stage->height() - metrics.navClusterBottom - nav.height(),
                              nav.width(), nav.height());
}

void AppFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AppFrame::paintEvent(QPaintEvent *)
{
    // The boot surface; once the workspace is restored the sky covers it.
    QPainter painter(this);
    painter.fillRect(rect(), Style::color(ColorToken::BgApp));
}

QSizeF AppFrame::canvasSize() const
{
    // Before the board exists the frame's own size stands in for it.
    return m_board ? m_board->canvasSize() : QSizeF(size());
}

void AppFrame::fitAll()
{
    const TabRef tab = m_store.active();
    if (tab && tab->doc)
        m_store.setView(Kasumiba::fitAll(*tab->doc, canvasSize()));
}

void AppFrame::zoomTo(double zoom)
{
    const TabRef tab = m_store.active();
    if (tab && tab->doc)
        m_store.setView(zoomAt(tab->doc->view, canvasSize(), zoom));
}

// Selects the card and moves the view so that the card's middle lies in the middle of the canvas,
// at the current zoom. An id that the active plot does not hold is ignored.
void AppFrame::showCard(const QString &cardId)
{
    const TabRef tab = m_store.active();
    if (!tab || !tab->doc || !tab->doc->cards.contains(cardId))
        return;
    m_store.select(Selection::card(cardId));
    const std::optional<QRectF> rect = m_board->boardScene()->cardRect(cardId);
    // The scene may have no rectangle for the card; it is then selected, but the view stays where
    // it is.
    if (!rect)
        return;
    const QSizeF canvas = canvasSize();
    const double zoom = tab->doc->view.zoom;
    const QPointF centre = rect->center();
    // With a canvas of 1000 × 600, a card centre at (300, 200) and zoom 2, the offset is (500 -
    // 600, 300 - 400) = (-100, -100). The centre then lands at 300 * 2 - 100 = 500 across and 200
    // * 2 - 100 = 300 down.
    m_store.setView(
        {canvas.width() / 2 - centre.x() * zoom, canvas.height() / 2 - centre.y() * zoom, zoom});
}

void AppFrame::addEventAtCenter()
{
    const TabRef tab = m_store.active();
    if (!tab || !tab->doc)
        return;
    const QPointF centre = viewCentre(tab->doc->view, canvasSize());
    // addCard() gets the top left corner, so half of the default width and of the minimum height
    // is taken off to put the card's middle at the centre of the view.
    const QString id = m_store.addCard(centre.x() - CARD_DEFAULT_WIDTH / 2.0,
                                       centre.y() - CARD_MIN_HEIGHT / 2.0);
    m_ui.openPopover(PopoverRequest::card(id, PopoverRequest::Focus::Title));
}

void AppFrame::openSamplePlot()
{
    m_ui.closePopover();
    // Comes first because the next call replaces whatever document is active, and the sample
    // should not overwrite the plot that was open.
    m_store.newPlot();
    m_store.replaceActiveDoc(buildSamplePlot());
    // A fit still waiting from an earlier call is dropped, so at most one is pending.
    if (m_sampleFit)
        m_store.scheduler().cancel(m_sampleFit);
    m_sampleFit = m_store.scheduler().schedule(SAMPLE_FIT_DELAY_MS, [this] {
        // Zero means that no fit is pending; the handle has done its work and must not be
        // cancelled later.
        m_sampleFit = 0;
        fitAll();
    });
}

QList<MenuEntry> AppFrame::fileMenuExtra()
{
    QList<MenuEntry> entries{
        MenuEntry::item(u"サンプルプロットを開く"_s, {}, [this] { openSamplePlot(); }),
    };
    // The platform is asked for only if there is one. The preview's extra entries need both the
    // browser kind and the matching class.
    if (hasPlatform() && getPlatform().kind() == u"browser"_s) {
        if (auto *preview = dynamic_cast<PreviewPlatform *>(&getPlatform()))
            entries += previewCheckEntries(m_store, m_ui, *preview);
    }
    return entries;
}

// Sees the events of the whole application. Returning true ends an event here, while false lets it
// go on to its receiver.
bool AppFrame::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == window()) {
            // A text still being converted marks the field as composing, and an empty one ends
            // that. Only the field that is marked can clear the mark, so an event for another
            // field does not disturb it.
            const bool preedit
                = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
            if (preedit)
                m_composingIn = widget;
            else if (m_composingIn == widget)
                m_composingIn = nullptr;
        }
        return false;
    }
    if (type == QEvent::Move) {
        if (watched->isWidgetType())
            followFocusedField(static_cast<QWidget *>(watched));
        return false;
    }
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride
        || type == QEvent::KeyRelease) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Keys sent to objects that are no widgets, or to another window, are left alone.
        if (!widget || widget->window() != window())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys the input method passes on while it composes are no commands of anyone's: a
        // save, a new tab or a commit now would lose the phrase being converted.
        if (type != QEvent::KeyRelease && (composing() || inputMethodKey(key))) {
            key->accept();
            return true;
        }
        if (type == QEvent::KeyRelease) {
            // A held key also sends releases while it repeats, and those must not end the hold.
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                releaseSpace();
            return false;
        }
        if (!isGlobalKey(key)) {
            // With nothing focused the window itself gets the key, and it never passes
            // through the frame.
            if (type == QEvent::KeyPress && watched == window() && window() != this) {
                keyPressEvent(key);
                // The key is stopped only if the frame made use of it.
                return key->isAccepted();
            }
            return false;
        }
        if (type == QEvent::ShortcutOverride) {
            // Claimed before any shortcut or control can give the key another meaning.
            key->accept();
            return true;
        }
        // An accepted ShortcutOverride makes Qt send the same key as an ordinary press, and that
        // press arrives here.
        return handleGlobalKey(key);
    }
    // The release of Space goes elsewhere once the window has lost the keyboard, so the hold is
    // ended here.
    if (type == QEvent::ApplicationDeactivate
        || (type == QEvent::WindowDeactivate && watched == window()))
        releaseSpace();
    return false;
}

bool AppFrame::composing() const
{
    // A field that lost the focus or went away hears no more of its composition.
    return m_composingIn && m_composingIn == QApplication::focusWidget()
           && m_composingIn->testAttribute(Qt::WA_InputMethodEnabled);
}

void AppFrame::followFocusedField(QWidget *moved)
{
    // Qt places the input method at the focused widget when it takes the focus or moves
    // itself, not when a panel or a scrolled area around it moves: a field focused in a
    // popover before its placement would send the candidate list to the unplaced spot.
    QWidget *focus = QApplication::focusWidget();
    // A focused widget that moves by itself is left to Qt. What remains is a moved ancestor of an
    // input field in this window.
    if (!focus || focus == moved || !focus->testAttribute(Qt::WA_InputMethodEnabled)
        || !moved->isAncestorOf(focus) || focus->window() != window())
        return;
    QInputMethod *im = QGuiApplication::inputMethod();
    QTransform at;
    const QPoint origin = focus->mapTo(focus->window(), QPoint(0, 0));
    // Maps the field's own coordinates to the window's. For a field at (40, 120), a cursor at (5,
    // 3) is reported at (45, 123).
    at.translate(origin.x(), origin.y());
    im->setInputItemTransform(at);
    im->setInputItemRectangle(QRectF(focus->rect()));
    im->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
}

void AppFrame::releaseSpace()
{
    // Writes only when there is something to change, since this runs on each release of Space and
    // each loss of the window's focus.
    if (m_ui.get().spaceHeld)
        m_ui.setSpaceHeld(false);
}

bool AppFrame::handleGlobalKey(QKeyEvent *event)
{
    // Before the parts are built there is no finder to open, and the key goes on unhandled.
    if (!m_stage)
        return false;
    event->accept();
    switch (event->key()) {
    case Qt::Key_S:
        // Shift goes along as the second argument of save(). The call is detached, so the key
        // handler does not wait for the save to end.
        startDetached(m_store.save({}, bool(event->modifiers() & Qt::ShiftModifier)),
                      "the store shows how the save went");
        break;
    case Qt::Key_O:
        startDetached(m_store.open(), "the store shows a failure to open");
        break;
    case Qt::Key_T:
        m_store.newPlot();
        break;
    case Qt::Key_F:
        m_finder->open();
        break;
    }
    return true;
}

void AppFrame::keyPressEvent(QKeyEvent *event)
{
    // Reached only by keys that no control inside the frame took for itself.
    event->ignore();
    // While a dialog is open the board's keys are switched off.
    if (!m_stage || m_ui.get().dialog)
        return;
    handleFrameKey(event);
}

// Turns a key into a board command, with the tests in a deliberate order: first the cases where
// the focused widget keeps the key, then the Ctrl commands, then the single keys. A branch that
// acts also accepts the event.
void AppFrame::handleFrameKey(QKeyEvent *event)
{
    const QWidget *target = QApplication::focusWidget();
    if (isTypingTarget(target))
        return;
    const int key = event->key();
    if ((key == Qt::Key_Space || isEnter(key)) && actsAsButton(target))
        return;
    if (key == Qt::Key_Delete && insideBarOrPopover(target))
        return;

    if (ctrlHeld(event)) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const TabRef tab = m_store.active();
        // With no plot open the zoom counts as 1.0, though zoomTo() then changes nothing.
        const double zoom = tab && tab->doc ? tab->doc->view.zoom : 1.0;
        switch (key) {
        case Qt::Key_Z:
            shift ? m_store.redo() : m_store.undo();
            break;
        case Qt::Key_Y:
            m_store.redo();
            break;
        case Qt::Key_D:
            if (const Selection &selection = m_store.getState()->selection;
                selection.kind == Selection::Kind::Card)
                m_store.duplicateCard(selection.id);
            break;
        case Qt::Key_0:
            fitAll();
            break;
        case Qt::Key_1:
            zoomTo(1);
            break;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            // One step in and one step out cancel each other: 1.0 becomes 1.2 and then 1.0 again,
            // unless clampZoom() cuts in at a limit.
            zoomTo(clampZoom(zoom * 1.2));
            break;
        case Qt::Key_Minus:
            zoomTo(clampZoom(zoom / 1.2));
            break;
        default:
            // Any other key with Ctrl ends here, so Ctrl+N or Ctrl+L does not act like the plain
            // letter.
            return;
        }
        event->accept();
        return;
    }

    // The typed text is compared as well as the key code, so the question mark is found wherever
    // the keyboard layout puts it.
    if (event->text() == u"?"_s || key == Qt::Key_Question) {
        m_ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Help));
        event->accept();
        return;
    }
    // Tool keys are looked up before the fixed keys below, so a key in the tool table wins over
    // them.
    if (const std::optional<Tool> tool = toolForKey(key)) {
        m_ui.setTool(*tool);
        event->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Space:
        // A held Space repeats; only the first press sets the state, but the repeats are accepted
        // too, so they go no further.
        if (!event->isAutoRepeat() && !m_ui.get().spaceHeld)
            m_ui.setSpaceHeld(true);
        event->accept();
        return;
    case Qt::Key_Escape:
        // An open popover takes Escape for itself: this press only closes it.
        if (m_ui.get().popover.isOpen()) {
            m_ui.closePopover();
            event->accept();
            return;
        }
        // With no popover open, Escape clears the selection and goes back to the Select tool.
        // Leaving an editor and the selection therefore takes two presses.
        m_store.select(Selection::none());
        if (m_ui.get().tool != Tool::Select)
            m_ui.setTool(Tool::Select);
        event->accept();
        return;
    case Qt::Key_Delete:
        deleteSelection();
        // Closed after the deletion because the popover may be the editor of what was just
        // deleted.
        m_ui.closePopover();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openSelectionEditor(event);
        return;
    case Qt::Key_N:
        addEventAtCenter();
        break;
    case Qt::Key_F:
        m_ui.openPopover(PopoverRequest::simple(PopoverRequest::Kind::Filter));
        break;
    case Qt::Key_L: {
        const QString laneId = m_store.addLane();
        // An empty id means that no lane was added, so there is nothing to edit.
        if (!laneId.isEmpty())
            m_ui.openPopover(PopoverRequest::lane(laneId));
        break;
    }
    default:
        return;
    }
    // Reached by N, F and L, which leave the switch with break; the other branches return on their
    // own.
    event->accept();
}

void AppFrame::deleteSelection()
{
    // Works on a copy, because the deletion may change the selection in the store while its id is
    // still in use.
    const Selection selection = m_store.getState()->selection;
    switch (selection.kind) {
    case Selection::Kind::Card:
        m_store.deleteCard(selection.id);
        m_store.notify(NoticeTone::Info, CARD_DELETED_NOTICE);
        break;
    case Selection::Kind::Conn:
        m_store.deleteConnection(selection.id);
        m_store.notify(NoticeTone::Info, CONNECTION_DELETED_NOTICE);
        break;
    case Selection::Kind::Lane:
        m_store.deleteLane(selection.id);
        m_store.notify(NoticeTone::Info, LANE_DELETED_BY_KEY_NOTICE);
        break;
    // Nothing is deleted and no notice is given, but the caller still closes an open popover and
    // accepts the key.
    case Selection::Kind::None:
        break;
    }
}

void AppFrame::openSelectionEditor(QKeyEvent *event)
{
    const Selection selection = m_store.getState()->selection;
    switch (selection.kind) {
    case Selection::Kind::Card:
        m_ui.openPopover(PopoverRequest::card(selection.id, PopoverRequest::Focus::Title));
        break;
    case Selection::Kind::Conn:
        m_ui.openPopover(PopoverRequest::conn(selection.id));
        break;
    case Selection::Kind::Lane:
        m_ui.openPopover(PopoverRequest::lane(selection.id));
        break;
    case Selection::Kind::None:
        // Without a selection the event stays ignored, so Enter remains free for a parent widget.
        return;
    }
    event->accept();
}

} // namespace Kasumiba
