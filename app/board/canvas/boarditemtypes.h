#pragma once

#include <QGraphicsItem>

namespace Kasumiba {

// The type() of every item the board puts into its scene, one id each, so that telling items
// apart by type (qgraphicsitem_cast, a static_cast after a type check) never takes one kind
// for another.
enum class BoardItemType : int {
    Card = QGraphicsItem::UserType + 1,
    EdgeLayer,
    InlineEditor,
    Lane,
    Placeholder,
    EdgePreview,
    GuideLayer,
    CardLayer,
    ConnAnchor,
};

} // namespace Kasumiba
