#pragma once

#include "app/model/json.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace Kasumiba {

// Deepest nesting of arrays and objects a plot may have; deeper text counts as broken.
inline constexpr int JSON_MAX_DEPTH = 512;

// Reads JSON text with the rules of JavaScript's JSON.parse: every number is a double (too
// large exponents become infinite), a repeated key keeps its last value at its first place,
// escaped lone surrogates are kept. Answers nothing for text that is not valid JSON,
// including a leading byte-order mark and nesting beyond `maxDepth`.
std::optional<Json> parseJson(QStringView text, int maxDepth = JSON_MAX_DEPTH);
// The same from UTF-8 bytes, which must also be well-formed UTF-8: anything else answers
// nothing, as the host refuses such a file.
std::optional<Json> parseJson(QByteArrayView utf8, int maxDepth = JSON_MAX_DEPTH);

// Appends a member to members[base...], or, when the key is already there, gives that member
// the new value: a repeated key keeps its first place and its last value. `index` speeds up
// objects with many members.
void addMemberKeepingFirstPlace(std::vector<JsonMember> &members, size_t base,
                                QHash<QString, size_t> &index, QString key, Json value);

// Decodes UTF-8 keeping a leading byte-order mark, which QString::fromUtf8 would drop.
QString textFromUtf8(const char *data, qsizetype size);

} // namespace Kasumiba
