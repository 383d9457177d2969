#pragma once

#include "app/model/records.h"

#include <QString>

#include <optional>
#include <vector>

namespace Kasumiba {

inline constexpr QStringView SESSION_FORMAT = u"kasumiba-session";
inline constexpr int SESSION_VERSION = 1;

// One open tab as the session keeps it.
struct SessionEntry
{
    std::optional<QString> filePath; // none for a plot without file
    bool dirty = false;
    DocRef copy; // the tab's document; once read, null when the stored one does not read
};

// The workspace as the session text records it.
struct SessionContent
{
    QString theme;
    double lightStrength = 0;
    double activeIndex = -1; // -1 when the active tab is none of the entries
    std::vector<SessionEntry> entries;
};

// What a session text gives back; members of the wrong type are missing here.
struct SessionRead
{
    std::vector<SessionEntry> entries; // entries that are no object are left out
    double activeIndex = 0;
    std::optional<QString> theme;
    std::optional<double> lightStrength;
};

// The compact session text, members in the order of SessionContent.
QString writeSessionText(const SessionContent &content);

// Nothing when the whole text is to be ignored: not JSON, not an object, or `tabs` not a list.
std::optional<SessionRead> readSessionText(QStringView text);

} // namespace Kasumiba
