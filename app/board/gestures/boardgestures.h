#pragma once

#include "app/board/gestures/boardgesture.h"
#include "app/model/records.h"
#include "app/render/connectiongeometry.h"
#include "app/store/docedit.h"
#include "app/store/workspacestate.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace Kasumiba {

class BoardInteraction;
class BoardScene;
class UiStore;
class WorkspaceStore;

// What every gesture works with: the stores, the scene, the plot it started on and its edit
// in the store. The store may commit the edit on its own (undo, an edit, another tab first
// commit it); from then on the gesture's steps and commit change nothing.
struct GestureContext
{
    WorkspaceStore &store;
    UiStore &ui;
    BoardScene &scene;
    const BoardInteraction &hits; // what lies under the pointer
    QString tabKey;
    GestureHandle edit = {};

    DocRef doc() const;
    double zoom() const;
    QPointF toBoard(QPointF canvas) const;
    void begin(std::function<DocRef(const DocRef &)> settle = {});
    bool isOpen() const;
    void transient(const std::function<DocRef(const DocRef &)> &change) const;
    void commit() const;
};

// Card and lane moves change nothing until the pointer has gone this far (|dx| + |dy|).
inline constexpr double MOVE_DEAD_ZONE = 3;

// Moving a card, snapped to its neighbours unless Alt is held; at the drop a card in a lane's
// head band goes below the head. One undo step.
class CardMoveGesture : public BoardGesture
{
public:
    // Nothing when the card is not on the board.
    static std::unique_ptr<BoardGesture> start(const GestureContext &context, const QString &cardId,
                                               QPointF canvas);
    void move(QPointF canvas, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF canvas) override;
    void finish() override;

private:
    CardMoveGesture(const GestureContext &context, QPointF press)
        : m_context(context)
        , m_press(press)
    {}
    std::function<DocRef(const DocRef &)> dropBelowLaneHead() const;

    GestureContext m_context;
    QPointF m_press;
    QString m_cardId;
    QPointF m_start;
    QSizeF m_size;
    bool m_moved = false;
    std::vector<QRectF> m_others;
};

// Resizing a card from its corner: width 220 to 320, height at least 176.
class CardResizeGesture : public BoardGesture
{
public:
    static std::unique_ptr<BoardGesture> start(const GestureContext &context, const QString &cardId,
                                               QPointF canvas);
    void move(QPointF canvas, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF canvas) override;
    void finish() override;

private:
    CardResizeGesture(const GestureContext &context, QPointF press)
        : m_context(context)
        , m_press(press)
    {}

    GestureContext m_context;
    QPointF m_press;
    QString m_cardId;
    double m_w0 = 0;
    double m_h0 = 0;
};

// Drawing a connection from a card: a dashed preview that follows the pointer, the card under
// it drawn as selected, and at the drop on another card a connection with the drawn sides.
class ConnectGesture : public BoardGesture
{
public:
    ConnectGesture(const GestureContext &context, const QString &sourceId, ConnectionType type,
                   bool directed, QPointF canvas);
    void move(QPointF canvas, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF canvas) override;
    void finish() override;

private:
    void clear();

    GestureContext m_context;
    QString m_sourceId;
    ConnectionType m_type;
    bool m_directed;
    QPointF m_pressBoard;
    std::optional<EdgeSide> m_from;
    std::optional<EdgeSide> m_to;
};

// Moving a lane by its head, with the cards whose centres lay in it at the press.
class LaneMoveGesture : public BoardGesture
{
public:
    static std::unique_ptr<BoardGesture> start(const GestureContext &context, const QString &laneId,
                                               QPointF canvas);
    void move(QPointF canvas, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF canvas) override;
    void finish() override;

private:
    LaneMoveGesture(const GestureContext &context, QPointF press)
        : m_context(context)
        , m_press(press)
    {}

    GestureContext m_context;
    QPointF m_press;
    QString m_laneId;
    QPointF m_start;
    std::vector<CardPlace> m_cards;
    bool m_moved = false;
};

// Resizing a lane from its corner, to at least 400 × 160.
class LaneResizeGesture : public BoardGesture
{
public:
    static std::unique_ptr<BoardGesture> start(const GestureContext &context, const QString &laneId,
                                               QPointF canvas);
    void move(QPointF canvas, Qt::KeyboardModifiers modifiers) override;
    void release(QPointF canvas) override;
    void finish() override;

private:
    LaneResizeGesture(const GestureContext &context, QPointF press)
        : m_context(context)
        , m_press(press)
    {}

    GestureContext m_context;
    QPointF m_press;
    QString m_laneId;
    double m_w0 = 0;
    double m_h0 = 0;
};

} // namespace Kasumiba
