#pragma once

#include <QString>
#include <QStringView>

namespace Kasumiba {

inline constexpr int HISTORY_LIMIT = 300;
inline constexpr qint64 MERGE_WINDOW_MS = 1200;
inline constexpr double INLINE_EDIT_MIN_ZOOM = 0.5;
inline constexpr int DEFAULT_LIGHT_STRENGTH = 72;
inline constexpr qint64 NOTICE_DURATION_MS = 3200;
inline constexpr qint64 SESSION_SAVE_DELAY_MS = 400;
// Steady work that never leaves the quiet period above is still written this soon after its
// first change.
inline constexpr qint64 SESSION_SAVE_MAX_DELAY_MS = 2000;

inline constexpr QStringView DEFAULT_THEME = u"day";
inline constexpr QStringView THEMES[] = {u"morning", u"day", u"evening", u"night"};

// New plots are titled with this prefix and a number; the first tab is "プロット 1".
inline constexpr QStringView PLOT_TAB_TITLE_PREFIX = u"プロット ";
inline constexpr QStringView LANE_TITLE_PREFIX = u"レーン ";

// The merge keys the editors pass, so that a run of keystrokes in one field is one undo step.
namespace MergeKeys {
inline QString cardEventNo(QStringView cardId)
{
    return QStringLiteral("eventNo-") + cardId;
}
inline QString cardTitle(QStringView cardId)
{
    return QStringLiteral("title-") + cardId;
}
inline QString cardBody(QStringView cardId)
{
    return QStringLiteral("body-") + cardId;
}
inline QString laneTitle(QStringView laneId)
{
    return QStringLiteral("lane-title-") + laneId;
}
inline constexpr QStringView PLOT_TITLE = u"plot-title";
} // namespace MergeKeys

} // namespace Kasumiba
