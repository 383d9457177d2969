#pragma once

#include "app/board/canvas/boarditemtypes.h"
#include "app/store/workspacestate.h"

#include <QGraphicsObject>

#include <optional>

class QGraphicsTextItem;
class QKeyEvent;
class QInputMethodEvent;

namespace Kasumiba {

class BoardScene;
class CardItem;

inline constexpr QStringView INLINE_TITLE_LABEL = u"タイトル";
inline constexpr QStringView INLINE_BODY_LABEL = u"内容";

// The in-place editor of a card's title or body: a text item on the board, scaled with it,
// in a box that grows with its content (the body up to 320 units, then it scrolls). It keeps
// the store's draft up to date and finishes once, by commit or cancel.
class InlineEditor : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = int(BoardItemType::InlineEditor) };

    InlineEditor(BoardScene &scene, CardItem *card, CardTextField field);
    ~InlineEditor() override;

    int type() const override { return Type; }
    // Begins the draft, fills in the card's text and takes the focus.
    void start();
    // Leaves without finishing, as when the card goes or another commit closed the edit:
    // a draft still pending is committed.
    void dispose();

    const QString &cardId() const { return m_cardId; }
    CardTextField field() const { return m_field; }
    const DraftHandle &draft() const { return m_draft; }
    bool isFinished() const { return m_finished; }
    bool isComposing() const { return m_composing; }
    QString text() const;
    QString accessibleName() const;
    QGraphicsTextItem *textItem() const;
    // The text is taller than the box and scrolls inside it.
    bool scrollsText() const;
    double scrollOffset() const { return m_scroll; }
    double contentHeight() const;

    // The box in the card's units, from the card's layout.
    void place(const QRectF &box);
    QRectF box() const { return m_box; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    class Text;
    friend class Text;

    bool keyPress(QKeyEvent *event);
    void inputMethod(const QInputMethodEvent *event);
    void focusLost();
    void finish(bool commit, std::optional<CardTextField> next);
    void textChanged();
    void takeFocus();
    void setScroll(double offset);
    void keepCaretInView();
    void commitComposition();

    BoardScene &m_scene;
    QString m_cardId;
    CardTextField m_field;
    Text *m_text = nullptr;
    DraftHandle m_draft;
    QRectF m_box;
    double m_scroll = 0;
    double m_lineHeight = 0;
    double m_halfLeading = 0;
    bool m_finished = false;
    bool m_composing = false;
    bool m_filling = false;
};

} // namespace Kasumiba
