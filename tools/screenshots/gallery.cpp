/*
 * Builds one window that shows the style controls in many of their states and photographs it,
 * first whole with the keyboard focus on a button, then in four enlarged crops that show the focus
 * on other controls. The Gallery constructor lays out the rows and keeps pointers to the few
 * controls that shootGallery needs afterwards. Hovered looks come from enter events sent to the
 * widgets, so several controls can look hovered at once. The window has to be shown and active
 * before the focus is set, since the focus pictures depend on a widget really holding it.
 */
#include "tools/screenshots/shots.h"

#include "app/style/button.h"
#include "app/style/labels.h"
#include "app/style/painting.h"
#include "app/style/segmented.h"
#include "app/style/spinner.h"
#include "app/style/swatch.h"
#include "app/style/switch.h"
#include "app/style/textfield.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

namespace {

// The window background and a floating panel, as the chrome lays controls out on them.
class Surface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Style::color(ColorToken::BgApp));
        // The strip is placed from the current width, so it stays on the right edge: in a window
        // 980 pixels wide it begins at x = 800.
        p.fillRect(QRect(width() - 180, 0, 180, height()), QColor(u"#7f9ccf"_s));
    }
};

// An empty panel in one look. The widget is larger than the box it paints, because painting is
// clipped to the widget's own rectangle and the shadow would be cut off at the box.
class PanelSample : public QWidget
{
public:
    PanelSample(PanelLook look, QWidget *parent)
        : QWidget(parent)
        , m_look(look)
    {
        const QMarginsF room = shadowMargins(Style::shadow(ShadowToken::Pop));
        m_box = QRectF(room.left(), room.top(), 170, 44);
        // Rounding to whole pixels can lose a fraction, and the extra pixel makes up for it. With
        // margins of 10.2 on every side the 170 by 44 box needs 190.4 by 64.4, which rounds down
        // to 190 by 64 and becomes 191 by 65 here.
        setFixedSize((m_box + room).size().toSize() + QSize(1, 1));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintPanel(p, m_box, 14, m_look);
    }

private:
    PanelLook m_look;
    QRectF m_box;
};

// Gives a widget its hovered look without a real pointer. The event is handled before sendEvent
// returns, and no leave event is sent afterwards, so the look is still there when the picture is
// taken.
void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

// Adds a titled line to the column and returns it for the caller to fill. The label is made
// without a parent; it gets one when the line joins the column, whose layout already belongs to
// the window.
QHBoxLayout *row(QVBoxLayout *column, const QString &title)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *label = new FieldLabel(title);
    // One width for the titles makes the controls of all rows begin at the same x, however long
    // the title is.
    label->setFixedWidth(110);
    line->addWidget(label);
    column->addLayout(line);
    return line;
}

// Holds the window by value, and the window owns the controls. They are destroyed together with
// the Gallery, so the pointers below must not be used after it.
struct Gallery
{
    Surface window;
    // This button is focused for the whole picture, the four controls below it for the close-ups.
    // The constructor sets all five, and shootGallery uses them without a null check.
    Button *focusedButton = nullptr;
    Switch *sw = nullptr;
    TextField *field = nullptr;
    SegmentedControl *seg = nullptr;
    SwatchRow *cards = nullptr;

    Gallery()
    {
        window.resize(980, 720);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(14);

        auto *buttons = row(column, u"btn"_s);
        // Five buttons with the same text for each look make 15 in the row: plain, hovered,
        // pressed, on and disabled.
        for (const auto look : {Button::Look::Ghost, Button::Look::Primary, Button::Look::Danger}) {
            const QString name = look == Button::Look::Ghost     ? u"ファイル"_s
                                 : look == Button::Look::Primary ? u"保存"_s
                                                                 : u"削除"_s;
            auto *plain = new Button(name, look, &window);
            if (look == Button::Look::Danger)
                plain->setLineIcon(Icon::Trash);
            auto *hovered = new Button(name, look, &window);
            hover(hovered);
            auto *pressed = new Button(name, look, &window);
            pressed->setDown(true);
            auto *on = new Button(name, look, &window);
            on->setOn(true);
            auto *disabled = new Button(name, look, &window);
            disabled->setEnabled(false);
            // The disabled button is hovered too, so the picture shows what a control looks like
            // when both states apply.
            hover(disabled);
            for (auto *b : {plain, hovered, pressed, on, disabled})
                buttons->addWidget(b);
            if (look == Button::Look::Ghost)
                focusedButton = plain;
        }
        buttons->addStretch();

        auto *icons = row(column, u"icon-btn"_s);
        const Icon set[]
            = {Icon::Pointer,   Icon::Hand,  Icon::Line,    Icon::Arrow, Icon::Plus,
               Icon::Lanes,     Icon::Card,  Icon::Undo,    Icon::Redo,  Icon::More,
               Icon::Minus,     Icon::Fit,   Icon::Close,   Icon::Swap,  Icon::Trash,
               Icon::Duplicate, Icon::Check, Icon::Warning, Icon::Dot,   Icon::Keyboard,
               Icon::Folder,    Icon::File,  Icon::Spinner, Icon::Sun};
        // The position in the list decides the state: Hand (1) is hovered, Line (2) is on, Arrow
        // (3) is disabled and the other 21 are plain. Reordering the list moves these states to
        // other icons.
        int n = 0;
        for (const Icon icon : set) {
            auto *b = new IconButton(icon, LineIcon::name(icon).toString(), {}, &window);
            if (n == 1)
                hover(b);
            if (n == 2)
                b->setOn(true);
            if (n == 3)
                b->setEnabled(false);
            icons->addWidget(b);
            ++n;
        }
        icons->addStretch();

        auto *misc = row(column, u"kbd / spin / sw"_s);
        misc->addWidget(new KeyCap(u"Ctrl+Z"_s, &window));
        misc->addWidget(new KeyCap(u"Space + ドラッグ"_s, &window));
        misc->addWidget(new Spinner(18, ColorToken::TextSub, &window));
        // Off and enabled. It has to stay enabled, because shootGallery gives it the focus and a
        // disabled widget cannot take it.
        sw = new Switch(u"無効"_s, &window);
        misc->addWidget(sw);
        auto *swOn = new Switch(u"無効"_s, &window);
        swOn->setChecked(true);
        misc->addWidget(swOn);
        auto *swOff = new Switch(u"無効"_s, &window);
        swOff->setEnabled(false);
        misc->addWidget(swOff);
        misc->addStretch();

        auto *fields = row(column, u"input"_s);
        field = new TextField(TextField::Variant::Normal, &window);
        // A placeholder shows only while the field is empty, so this field, unlike the three after
        // it, gets no text.
        field->setPlaceholderText(u"タグ名"_s);
        fields->addWidget(field);
        auto *title = new TextField(TextField::Variant::Title, &window);
        title->setText(u"潮騒の手紙"_s);
        fields->addWidget(title);
        auto *mini = new TextField(TextField::Variant::Mini, &window);
        mini->setText(u"#0012"_s);
        fields->addWidget(mini);
        auto *tagName = new TextField(TextField::Variant::TagName, &window);
        tagName->setText(u"主人公"_s);
        fields->addWidget(tagName);

        auto *body = row(column, u"input-body"_s);
        auto *area = new TextArea(&window);
        area->setPlainText(u"港町の朝。\n手紙が届く。差出人の名前はない。"_s);
        body->addWidget(area);
        auto *labels = new QVBoxLayout;
        labels->addWidget(new FieldLabel(u"カードの色"_s, &window));
        auto *hint = new Hint(
            u"ダブルクリックで名前を変更できます。長いヒントは折り返して表示されます。"_s, &window);
        labels->addWidget(hint);
        body->addLayout(labels);

        auto *segs = row(column, u"seg"_s);
        seg = new SegmentedControl(SegmentedControl::Variant::Theme,
                                   {{u"morning"_s, u"朝"_s, {}, u"Morning"_s},
                                    {u"day"_s, u"昼"_s, {}, u"Day"_s},
                                    {u"evening"_s, u"夕"_s, {}, u"Evening"_s},
                                    {u"night"_s, u"夜"_s, {}, u"Night"_s}},
                                   &window);
        seg->setCurrentKey(u"day"_s);
        // The hovered segment is not the chosen one, so both looks can be compared in one control.
        // The morning segment is left alone for its focus picture.
        hover(seg->segment(u"night"_s));
        segs->addWidget(seg);
        auto *two = new SegmentedControl(SegmentedControl::Variant::Two,
                                         {{u"a"_s, u"この接続"_s}, {u"b"_s, u"すべて"_s}}, &window);
        two->setCurrentKey(u"a"_s);
        segs->addWidget(two);
        auto *four = new SegmentedControl(SegmentedControl::Variant::Four,
                                          {{u"main"_s, u"本線"_s, Icon::Arrow},
                                           {u"branch"_s, u"分岐"_s, Icon::Swap},
                                           {u"if"_s, u"IF"_s, Icon::Line},
                                           {u"reference"_s, u"参照"_s, Icon::Card}},
                                          &window);
        four->setFixedWidth(300);
        four->setCurrentKey(u"if"_s);
        segs->addWidget(four);
        segs->addStretch();

        auto *swatchRow = row(column, u"swatches"_s);
        cards = new SwatchRow(u"カードの色"_s, &window);
        for (const PaletteEntry &entry : CARD_COLORS)
            cards->addSwatch(Swatch::forCard(entry));
        cards->setCheckedKey(u"teal"_s);
        // Counted from zero, this is the fifth swatch, so CARD_COLORS needs at least five entries.
        hover(cards->swatches().at(4));
        swatchRow->addWidget(cards);
        auto *tags = new SwatchRow(u"タグの色"_s, &window);
        // The two lists are read in step, text colour i on colour i, so TAG_TEXT_COLORS must be at
        // least as long as TAG_COLORS.
        for (size_t i = 0; i < TAG_COLORS.size(); ++i)
            tags->addSwatch(Swatch::forTag(TAG_COLORS[i], TAG_TEXT_COLORS[i]));
        tags->setCheckedKey(u"violet"_s);
        swatchRow->addWidget(tags);
        swatchRow->addStretch();

        auto *panels = row(column, u"panel"_s);
        panels->addWidget(new PanelSample(PanelLook::Panel, &window));
        panels->addWidget(new PanelSample(PanelLook::Notice, &window));
        panels->addStretch();
        // Takes up the height that is left over, so the rows stay together at the top instead of
        // spreading over the window.
        column->addStretch();
    }
};

} // namespace

void shootGallery(Shots &shots)
{
    // Built anew on every call, so no hover, focus or choice is carried over from the family drawn
    // before.
    Gallery gallery;
    showActive(gallery.window);

    // The window gives its first control the focus when it activates, not by keyboard.
    gallery.focusedButton->clearFocus();
    // The reason tells a control that the focus came from the keyboard, so it can show its
    // outline. Clearing the focus first matters because setting it on a widget that already has it
    // sends no new focus event.
    gallery.focusedButton->setFocus(Qt::TabFocusReason);
    shots.save(u"gallery"_s, gallery.window.grab().toImage());

    // One control at a time can hold the focus; each focus look gets its own picture.
    const struct
    {
        QWidget *widget;
        const char *name;
    } focused[] = {{gallery.sw, "switch"},
                   {gallery.field, "field"},
                   {gallery.seg->segment(u"morning"_s), "segment"},
                   {gallery.cards->swatches().at(1), "swatch"}};
    for (const auto &f : focused) {
        f.widget->setFocus(Qt::TabFocusReason);
        // The crop is wider than the control so that an outline drawn around it is included. A
        // control of 40 by 20 gives a crop of 88 by 44, which is saved at 264 by 132.
        const QRect around = QRect(f.widget->mapTo(&gallery.window, QPoint(0, 0)), f.widget->size())
                                 .adjusted(-24, -12, 24, 12);
        // A control that did not take the focus would show the wrong look: no picture then.
        const QImage shot = f.widget->hasFocus()
                                ? gallery.window.grab(around).toImage().scaled(around.size() * 3)
                                : QImage();
        // Saved even when the image is empty, so a control that refused the focus is reported
        // under its name and not silently passed over.
        shots.save(u"focus-"_s + QString::fromLatin1(f.name), shot);
    }
}

} // namespace Kasumiba::Screenshots
