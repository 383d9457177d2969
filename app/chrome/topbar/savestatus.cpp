/*
 * Shows how the active tab stands with regard to saving, and saves on a click. A selector on the
 * store passes changes of the active tab to display, which has saveStatusFor turn the tab into
 * tone, icon, text and tooltip and updates the button only if the result differs from what is
 * shown. The tone then decides the colours, the background and whether a spinner widget stands in
 * for the painted icon.
 */
#include "app/chrome/topbar/savestatus.h"

#include "app/platform/detached.h"
#include "app/style/fonts.h"
#include "app/style/spinner.h"

#include <QPainter>

namespace Kasumiba {

using namespace Qt::StringLiterals;

namespace {

constexpr int HEIGHT = 30;
constexpr int SIDE_PADDING = 10;
constexpr int ICON_GAP = 6;
constexpr int ICON_BOX = 15;
constexpr qreal RADIUS = 8;

const QString SAVING = u"保存中…"_s;
const QString FAILED = u"保存に失敗"_s;
const QString UNSAVED_PLOT = u"未保存のプロット"_s;
const QString UNSAVED_CHANGES = u"未保存の変更あり"_s;
const QString SAVED = u"保存済み"_s;
const QString SAVE_TO_SUFFIX = u" に保存 (Ctrl+S)"_s;
const QString CHOOSE_AND_SAVE = u"保存先を選んで保存 (Ctrl+S)"_s;

} // namespace

SaveStatusInfo saveStatusFor(const Tab &tab)
{
    SaveStatusInfo info;
    // The tooltip is chosen apart from the look below: a tab that is saving while its error is
    // still set reads as busy, yet its tooltip holds the error.
    if (tab.error)
        info.toolTip = *tab.error;
    else if (tab.filePath)
        info.toolTip = *tab.filePath + SAVE_TO_SUFFIX;
    else
        info.toolTip = CHOOSE_AND_SAVE;

    const bool dirty = isDirty(tab);
    if (tab.saving) {
        info.tone = SaveTone::Busy;
        info.icon = Icon::Spinner;
        info.iconSize = 15;
        info.text = SAVING;
    } else if (tab.error) {
        info.tone = SaveTone::Danger;
        info.icon = Icon::Warning;
        info.iconSize = 15;
        info.text = FAILED;
    } else if (!tab.filePath && !dirty) {
        // No file and nothing changed. The text equals that of a changed plot without a file, and
        // only the tone, and with it the dot's colour, tells them apart.
        info.tone = SaveTone::Muted;
        info.text = UNSAVED_PLOT;
    } else if (dirty) {
        info.tone = SaveTone::Dirty;
        info.text = tab.filePath ? UNSAVED_CHANGES : UNSAVED_PLOT;
    } else {
        info.tone = SaveTone::Ok;
        info.icon = Icon::Check;
        info.iconSize = 15;
        info.text = SAVED;
    }
    return info;
}

SaveStatus::SaveStatus(WorkspaceStore &store, QWidget *parent)
    : StyledControl(parent)
    , m_store(store)
    , m_tab(
          store, [](const WorkspaceState &s) { return s.active(); },
          [this](const TabRef &tab) { display(tab); })
    , m_spinner(new Spinner(ICON_BOX, ColorToken::TextSub, this))
{
    setObjectName(u"save-status"_s);
    setFont(uiFont(12.5, 500));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The spinner lies over the button; letting the mouse through keeps clicks and hovering on the
    // button.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this,
            [this] { startDetached(m_store.save(), "the save status shows how the save went"); });
    display(m_tab.value());
}

void SaveStatus::display(const TabRef &tab)
{
    // A null tab gives the default info with empty text, which the check below does not skip. Icon
    // and icon size are not compared because they follow from the tone.
    SaveStatusInfo info = tab ? saveStatusFor(*tab) : SaveStatusInfo{};
    // Most changes of the active tab (every step of a drag) change nothing shown here.
    if (info.tone == m_info.tone && info.text == m_info.text && info.toolTip == m_info.toolTip
        && !text().isEmpty())
        return;
    m_info = std::move(info);
    setText(m_info.text);
    setAccessibleName(m_info.text);
    setToolTip(m_info.toolTip);
    m_spinner->setVisible(m_info.tone == SaveTone::Busy);
    m_spinner->move(iconRect().topLeft().toPoint());
    updateGeometry();
    update();
}

void SaveStatus::setIconOnly(bool iconOnly)
{
    if (iconOnly == m_iconOnly)
        return;
    m_iconOnly = iconOnly;
    updateGeometry();
    update();
}

QSize SaveStatus::sizeHint() const
{
    // Icon only: 2 * 10 + 15 = 35. With a text 60 pixels wide, 35 + 6 + 60 = 101; paintEvent
    // starts the text at 31, which leaves 70 for it, the right padding included.
    int width = 2 * SIDE_PADDING + ICON_BOX;
    if (!m_iconOnly)
        width += ICON_GAP + QFontMetrics(font()).horizontalAdvance(m_info.text);
    return {width, HEIGHT};
}

QRectF SaveStatus::iconRect() const
{
    // At a height of 30 the top is 7.5; the spinner, being a widget, is moved to whole pixels and
    // lands at 8.
    return {qreal(SIDE_PADDING), (height() - ICON_BOX) / 2.0, qreal(ICON_BOX), qreal(ICON_BOX)};
}

QColor SaveStatus::textColor() const
{
    // Each tone is listed and there is no default, so a compiler that checks enum switches can
    // point here when a tone is added.
    switch (m_info.tone) {
    case SaveTone::Ok:
        return Style::color(this, ColorToken::SemanticSuccess);
    case SaveTone::Danger:
        return Style::color(this, ColorToken::SemanticDanger);
    case SaveTone::Busy:
    case SaveTone::Muted:
    case SaveTone::Dirty:
        break;
    }
    return Style::color(this, ColorToken::TextSub);
}

QColor SaveStatus::iconColor() const
{
    if (m_info.tone == SaveTone::Dirty)
        return Style::color(this, ColorToken::BrandPrimary);
    return textColor();
}

void SaveStatus::resizeEvent(QResizeEvent *event)
{
    StyledControl::resizeEvent(event);
    m_spinner->move(iconRect().topLeft().toPoint());
}

void SaveStatus::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_info.tone == SaveTone::Danger)
        p.fillPath(roundedRect(box, RADIUS), Style::color(this, ColorToken::SemanticDangerBg));
    if (isHovered())
        p.fillPath(roundedRect(box, RADIUS), Style::color(this, ColorToken::BgHover));
    if (m_info.tone != SaveTone::Busy)
        LineIcon::paint(p, iconRect(), m_info.icon, iconColor(), m_info.iconSize);
    if (m_iconOnly)
        return;
    p.setPen(textColor());
    p.setFont(font());
    const qreal x = SIDE_PADDING + ICON_BOX + ICON_GAP;
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_info.text);
}

} // namespace Kasumiba
