#pragma once

#include "app/model/records.h"
#include "app/render/drawlimits.h"

#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;
class QPainter;

namespace Kasumiba {

// The plot's tags by id, archived ones included; rebuilt only when the plot's tag list changes.
using TagMap = QHash<QString, TagRef>;
using TagMapRef = std::shared_ptr<const TagMap>;
TagMapRef makeTagMap(const RecordList<Tag> &tags);

// Texts the card shows.
inline constexpr QStringView CARD_EMPTY_BODY = u"内容を書く";
inline constexpr QStringView CARD_EDIT_TIP = u"カードを編集";
inline constexpr QStringView CARD_TEXT_TIP = u"ダブルクリックで直接編集";
inline constexpr QStringView CARD_EMPTY_BODY_TIP = u"ダブルクリックで内容を書く";
inline constexpr QStringView CARD_ADD_TAG = u"タグ";
inline constexpr QStringView CARD_RESIZE_TIP = u"サイズを変更";
inline constexpr QStringView CARD_CONNECT_TIP = u"ドラッグして線を引く";
// "ほか N 件のタグ" for the overflow chip.
QString overflowTip(int count);

// The parts of a card that answer the pointer, front to back as hit testing sees them.
enum class CardPart { None, Connect, Resize, More, Chip, Overflow, AddTag, Title, Body, Sheet };

// The card's buttons: a press on one clicks it rather than starting a gesture.
inline bool isCardControl(CardPart part)
{
    return part == CardPart::More || part == CardPart::Chip || part == CardPart::Overflow
           || part == CardPart::AddTag;
}

// Lines of text cut to their limit, the last one ending with an ellipsis when text was cut.
struct CardText
{
    std::shared_ptr<QTextLayout> layout;  // the lines shown, all but a cut last one
    std::shared_ptr<QTextLayout> cutLine; // the last line with its ellipsis, when cut
    int lines = 0;
    double lineHeight = 0;
    QPointF origin; // top-left of the first line, in card units

    void draw(QPainter &painter) const;
    bool isCut() const { return bool(cutLine); }
    // The text as shown, lines joined by '\n' (tests and automation).
    QString shownText() const;
};

struct CardChip
{
    QRectF rect;
    QString tagId;
    QString name;
    QString colorKey;
};

// Where everything of one card lies, in card units from the sheet's top-left corner. It does
// not depend on the zoom, the colours or the pointer.
struct CardLayout
{
    enum class Body { None, Text, Empty, Editing };

    CardDetail lod = CardDetail::Full;
    double width = CARD_DEFAULT_WIDTH;
    double height = CARD_MIN_HEIGHT;

    QRectF head;
    QRectF eventId;
    QString eventNo;
    QFont eventFont;
    QRectF more; // empty in compact mode

    QRectF title;
    bool titleEmpty = false;
    CardText titleText;
    QFont titleFont;

    Body body = Body::None;
    QRectF bodyBlock;
    CardText bodyText;
    QFont bodyFont;

    bool hasTagRow = false;
    QRectF tagRow;
    std::vector<CardChip> chips;
    int overflowCount = 0;
    QRectF overflow;
    QRectF addTag;
    QFont chipFont;

    QRectF editor; // the inline editor's box, while a field is edited

    QRectF resize;
    QPointF connectCentre;

    QRectF sheet() const { return {0, 0, width, height}; }
    // The topmost part at a point; the handles only count when shown.
    CardPart partAt(QPointF p, bool handles, QString *tagId = nullptr) const;
};

inline constexpr double CARD_ACCENT_HEIGHT = 6;
inline constexpr double CARD_RESIZE_SIZE = 18;
inline constexpr double CARD_CONNECT_DIAMETER = 15;
inline constexpr double CARD_CHIP_HEIGHT = 23;
inline constexpr double CARD_MORE_WIDTH = 28;
inline constexpr double CARD_MORE_HEIGHT = 26;
inline constexpr double INLINE_BODY_MAX_HEIGHT = 320;
// The inline editor's padding and how far it reaches past the text it replaces.
inline constexpr double INLINE_PAD_X = 4;
inline constexpr double INLINE_PAD_Y = 2;

// The fonts of a card's texts, shared by the layout, the painting and the inline editor.
QFont cardTitleFont(CardDetail lod);
QFont cardBodyFont();
double cardTitleLineHeight(CardDetail lod);
double cardBodyLineHeight();

// Lays out a card. While one of its fields is edited, `editorHeight` is the editor's content
// height (text lines only), which takes the place of that field's text.
CardLayout layoutCard(const Card &card, const TagMap &tags, CardDetail lod,
                      std::optional<CardTextField> editing = std::nullopt, double editorHeight = 0);

// The least height a card has in a mode, from its stored height.
double cardMinHeight(const Card &card, CardDetail lod);
// A card's height before it is first laid out: one line of each text, one row of tags.
double estimatedCardHeight(const Card &card, CardDetail lod);

} // namespace Kasumiba
