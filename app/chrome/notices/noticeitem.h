#pragma once

#include "app/store/workspacestate.h"
#include "app/style/lineicon.h"
#include "app/style/tokens.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace Kasumiba {

class Halo;
class IconButton;
class TextLabel;

inline constexpr int NOTICE_RADIUS = 11;
inline constexpr double NOTICE_FONT_PX = 13;

// One notice of the stack: the tone's icon, the wrapping text and the close button on the
// overlay panel look. Its entry and exit are a short fade and rise, none under reduced motion.
class NoticeItem : public QWidget
{
    Q_OBJECT

public:
    // The close button's accessible name.
    static const QString CLOSE_NAME;

    NoticeItem(const Notice &notice, QWidget *parent = nullptr);
    ~NoticeItem() override;

    int noticeId() const { return m_id; }
    NoticeTone tone() const { return m_tone; }
    QString text() const;
    IconButton *closeButton() const { return m_close; }

    static Icon toneIcon(NoticeTone tone);
    static int toneIconSize(NoticeTone tone);
    static ColorToken toneColor(NoticeTone tone);
    // "tone-info", "tone-success" or "tone-danger", the tone's style class.
    static QString toneClass(NoticeTone tone);

    // Width wanted for the text on one line, padding and controls included.
    int naturalWidth() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // 0 while out of sight, 1 when fully shown; drives the opacity and the rise.
    qreal presence() const { return m_presence; }
    // How far below its place the item stands at the present point of its motion.
    qreal riseOffset() const;
    bool isLeaving() const { return m_leaving; }
    // The entry motion; the item starts out of sight unless motion is reduced.
    void enter();
    // Starts the exit; left() is emitted once the item may go.
    void leave();
    // Paints the item's shadow from host, an ancestor with room around the item.
    void setShadowHost(QWidget *host);

Q_SIGNALS:
    void closeRequested(int noticeId);
    void presenceChanged();
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPresence(qreal presence);
    void animateTo(qreal target, int durationMs);
    void placeChildren();
    int textWidthFor(int width) const;

    int m_id;
    NoticeTone m_tone;
    TextLabel *m_text;
    IconButton *m_close;
    QPointer<Halo> m_shadow;
    QVariantAnimation *m_motion = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    qreal m_presence = 1;
    bool m_leaving = false;
};

// Gives the stack, its notices and their texts their roles for assistive technology.
void installNoticeAccessibility();

} // namespace Kasumiba
