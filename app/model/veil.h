#pragma once

#include "app/model/records.h"

#include <QSet>
#include <QString>

#include <memory>

namespace Kasumiba {

// How strongly the board shows what find and the tag filter leave out.
inline constexpr double VEIL_OPACITY = 0.25;

// The cards the board shows fully while find matches anything or the tag filter chooses
// anything; every other card and every lane is veiled, and so is every connection with no
// fully shown card at either end.
struct Veil
{
    QSet<QString> shown;

    bool shows(const QString &cardId) const { return shown.contains(cardId); }
    bool showsConnection(const Connection &c) const { return shows(c.from) || shows(c.to); }
    friend bool operator==(const Veil &, const Veil &) = default;
};
using VeilRef = std::shared_ptr<const Veil>;

} // namespace Kasumiba
