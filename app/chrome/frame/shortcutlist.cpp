/*
 * Builds a fixed two-column panel from a table of keys and descriptions. The constructor walks the
 * table once and has makeRow turn each entry into a widget, while rows() hands out the same table
 * without building anything. The stores and the request are accepted but ignored, so the list does
 * not change once it stands. Its width is a constant, and its height follows from how the
 * descriptions wrap.
 */
#include "app/chrome/frame/shortcutlist.h"

#include "app/style/labels.h"
#include "app/ui/tooltable.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

constexpr int SECTION_PADDING_V = 13;
constexpr int SECTION_PADDING_H = 15;
constexpr int SECTION_GAP = 7;
constexpr int ROW_GAP = 5;
constexpr int KEY_COLUMN = 150;
constexpr int COLUMN_GAP = 8;

// Table order is display order. The first two rows are read from the tool table, so their wording
// has one source; a third entry there would need its own line here. An index past that table's end
// fails to compile.
constexpr ShortcutList::Row ROWS[] = {
    {TOOL_SHORTCUT_ROWS[0].keys, TOOL_SHORTCUT_ROWS[0].description},
    {TOOL_SHORTCUT_ROWS[1].keys, TOOL_SHORTCUT_ROWS[1].description},
    {u"Space + ドラッグ", u"一時的にボードを動かす"},
    {u"ホイール", u"上下に動かす"},
    {u"Shift + ホイール", u"左右に動かす"},
    {u"Ctrl + ホイール", u"カーソル位置で拡大・縮小"},
    {u"ダブルクリック（空き場所）", u"そこにイベントを追加"},
    {u"ダブルクリック（タイトル・内容）", u"カードの上でそのまま書き直す"},
    {u"Alt + ドラッグ", u"そろえずに自由に置く"},
    {u"N / L", u"イベント / レーンを追加"},
    {u"Enter", u"選択中のカード・線・レーンを編集"},
    {u"Ctrl+D", u"選択中のカードを複製"},
    {u"Delete", u"選択中のものを削除"},
    {u"Ctrl+Z / Ctrl+Y", u"元に戻す / やり直す"},
    {u"Ctrl+S / Ctrl+Shift+S", u"保存 / 名前を付けて保存"},
    {u"Ctrl+O / Ctrl+T", u"開く / 新しいプロット"},
    {u"Ctrl+0 / Ctrl+1", u"全体を表示 / 100%"},
    {u"Ctrl+F", u"ボード内を検索"},
    {u"F", u"タグで絞り込む"},
    {u"Esc", u"メニューを閉じる・選択解除"},
};

// One row: the keys in their column, the description wrapping beside them.
QWidget *makeRow(const ShortcutList::Row &row, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(u"kbd-row"_s);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(COLUMN_GAP);

    auto *cell = new QWidget(widget);
    auto *cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    auto *cap = new KeyCap(row.keys.toString(), cell);
    // The longest keys take a second line rather than push their description out of the
    // column that every row shares.
    cap->setWrapWidth(KEY_COLUMN);
    cellLayout->addWidget(cap, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Fixing the cell, not the cap, lets a short cap keep its own size while the descriptions
    // still line up, 150 + 8 = 158 pixels into each row.
    cell->setFixedWidth(KEY_COLUMN);
    layout->addWidget(cell, 0, Qt::AlignVCenter);

    auto *description
        = new TextLabel(row.description.toString(), 12.5, 400, ColorToken::TextSub, 1.5, widget);
    description->setWordWrap(true);
    // The stretch hands the description the remaining width: 360 - 2 * 15 - 150 - 8 = 172 pixels
    // at the preferred panel width.
    layout->addWidget(description, 1, Qt::AlignVCenter);
    return widget;
}

} // namespace

const QString ShortcutList::HEADING = u"ショートカット"_s;

std::span<const ShortcutList::Row> ShortcutList::rows()
{
    return ROWS;
}

ShortcutList::ShortcutList(WorkspaceStore &, UiStore &, const PopoverRequest &, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"shortcut-list"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *section = new QWidget(this);
    section->setObjectName(u"pop-section"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(SECTION_PADDING_H, SECTION_PADDING_V, SECTION_PADDING_H,
                               SECTION_PADDING_V);
    column->setSpacing(SECTION_GAP);
    column->addWidget(new FieldLabel(HEADING, section));

    auto *list = new QWidget(section);
    list->setObjectName(u"kbd-list"_s);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(ROW_GAP);
    for (const Row &row : ROWS)
        rows->addWidget(makeRow(row, list));
    column->addWidget(list);
    outer->addWidget(section);
}

QSize ShortcutList::sizeHint() const
{
    // QWidget takes this height from the layout, so it has to be asked for the same width that is
    // returned.
    return {PANEL_WIDTH, heightForWidth(PANEL_WIDTH)};
}

} // namespace Kasumiba
