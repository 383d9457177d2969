#pragma once

#include <QString>

class QDateTime;

namespace Kasumiba {

// A new identifier: the prefix, "_", the time in base 36, a counter and six random characters.
QString makeId(QStringView prefix);

// "#" and the number with at least two digits: 7 is "#07", 104 is "#104".
QString formatEventNo(qint64 n);

// Removes white space at both ends: every Unicode space separator (U+3000 included), tab,
// vertical tab, form feed, U+FEFF and the line terminators.
QString trimText(QStringView text);

// "2026-11-27T00:00:00.000Z": ISO 8601 in UTC with milliseconds.
QString isoUtcText(const QDateTime &time);

} // namespace Kasumiba
