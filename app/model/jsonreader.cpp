/*
 * Builds a Json tree from text in two steps: a tape scan accepts or refuses the whole text, then a
 * source walks the accepted tape from its root. The UTF-16 and UTF-8 ways differ only in the tape
 * and source they use. Repeated keys are settled here too, one object at a time.
 */
#include "app/model/jsonreader.h"

#include "app/model/jsontape_p.h"

#include <QHash>
#include <QStringDecoder>

#include <cstring>

namespace Kasumiba {

namespace {

// Equality that is quick for the common cases: other lengths, or one shared string.
inline bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    return std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
}

} // namespace

void addMemberKeepingFirstPlace(std::vector<JsonMember> &members, size_t base,
                                QHash<QString, size_t> &index, QString key, Json value)
{
    size_t at = SIZE_MAX;
    if (members.size() - base < 16) {
        for (size_t i = base; i < members.size(); ++i) {
            if (sameText(members[i].first, key)) {
                at = i;
                break;
            }
        }
    } else {
        // First reached with sixteen members present, all entered together; an index left from
        // another object would give wrong places.
        if (index.isEmpty()) {
            for (size_t i = base; i < members.size(); ++i)
                index.insert(members[i].first, i);
        }
        at = index.value(key, SIZE_MAX);
        // The size before the append is the place the new member takes.
        if (at == SIZE_MAX)
            index.insert(key, members.size());
    }
    // After a:1 and b:2, a second a:3 leaves a:3, b:2.
    if (at != SIZE_MAX)
        members[at].second = std::move(value);
    else
        members.emplace_back(std::move(key), std::move(value));
}

std::optional<Json> parseJson(QStringView text, int maxDepth)
{
    JsonTape tape;
    if (!tape.scan(text, maxDepth))
        return std::nullopt;
    TapeSource source(tape);
    return source.toJson(source.root());
}

std::optional<Json> parseJson(QByteArrayView utf8, int maxDepth)
{
    Utf8JsonTape tape;
    if (!tape.scan(utf8.data(), utf8.size(), maxDepth))
        return std::nullopt;
    Utf8TapeSource source(tape);
    return source.toJson(source.root());
}

QString textFromUtf8(const char *data, qsizetype size)
{
    // Testing the size first keeps memcmp inside the data; the mark comes out as U+FEFF.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(data, size));
    }
    return QString::fromUtf8(data, size);
}

} // namespace Kasumiba
