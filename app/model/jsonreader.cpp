#include "app/model/jsonreader.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Kasumiba {

namespace {

// Plot files repeat the same short texts (member names, tag and card identifiers) many
// thousand times; sharing one QString per text saves an allocation each time.
class StringCache
{
public:
    static constexpr qsizetype MAX_LENGTH = 24;

    // `hash` is any hash of the characters, computed by the caller while scanning.
    QString get(const QChar *p, qsizetype n, size_t hash)
    {
        if (n > MAX_LENGTH)
            return QString(p, n);
        QString &slot = m_slots[(hash ^ size_t(n)) & (m_slots.size() - 1)];
        if (slot.size() == n && std::memcmp(slot.constData(), p, size_t(n) * sizeof(QChar)) == 0)
            return slot;
        slot = QString(p, n);
        return slot;
    }

private:
    std::array<QString, 2048> m_slots;
};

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
        if (index.isEmpty()) {
            for (size_t i = base; i < members.size(); ++i)
                index.insert(members[i].first, i);
        }
        at = index.value(key, SIZE_MAX);
        if (at == SIZE_MAX)
            index.insert(key, members.size());
    }
    if (at != SIZE_MAX)
        members[at].second = std::move(value);
    else
        members.emplace_back(std::move(key), std::move(value));
}

namespace {

class Parser
{
public:
    Parser(QStringView text, int maxDepth)
        : m_p(text.data())
        , m_end(text.data() + text.size())
        , m_maxDepth(maxDepth)
    {}

    std::optional<Json> parseDocument()
    {
        skipSpace();
        Json v;
        if (!parseValue(v, 0))
            return std::nullopt;
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
        return v;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end) {
            const char16_t c = m_p->unicode();
            if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
                break;
            ++m_p;
        }
    }

    bool literal(const char16_t *word, qsizetype n)
    {
        if (m_end - m_p < n)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (m_p[i].unicode() != word[i])
                return false;
        }
        m_p += n;
        return true;
    }

    bool parseValue(Json &out, int depth)
    {
        if (m_p >= m_end)
            return false;
        switch (m_p->unicode()) {
        case u'{':
            return parseObject(out, depth + 1);
        case u'[':
            return parseArray(out, depth + 1);
        case u'"': {
            QString s;
            if (!parseString(s))
                return false;
            out = Json(std::move(s));
            return true;
        }
        case u't':
            out = Json(true);
            return literal(u"true", 4);
        case u'f':
            out = Json(false);
            return literal(u"false", 5);
        case u'n':
            out = Json();
            return literal(u"null", 4);
        default:
            return parseNumber(out);
        }
    }

    bool parseObject(Json &out, int depth)
    {
        if (depth > m_maxDepth)
            return false;
        ++m_p; // {
        // Members collect on one stack shared by all levels, so each object allocates once.
        const size_t base = m_members.size();
        QHash<QString, size_t> index;
        skipSpace();
        if (m_p < m_end && *m_p == u'}') {
            ++m_p;
            out = Json(JsonObject());
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != u'"')
                return false;
            QString key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (m_p >= m_end || *m_p != u':')
                return false;
            ++m_p;
            skipSpace();
            Json value;
            if (!parseValue(value, depth))
                return false;
            addMemberKeepingFirstPlace(m_members, base, index, std::move(key), std::move(value));
            skipSpace();
            if (m_p >= m_end)
                return false;
            if (*m_p == u',') {
                ++m_p;
                continue;
            }
            if (*m_p != u'}')
                return false;
            ++m_p;
            break;
        }
        std::vector<JsonMember> members(
            std::make_move_iterator(m_members.begin() + qsizetype(base)),
            std::make_move_iterator(m_members.end()));
        m_members.resize(base);
        out = Json(JsonObject(std::move(members)));
        return true;
    }

    bool parseArray(Json &out, int depth)
    {
        if (depth > m_maxDepth)
            return false;
        ++m_p; // [
        const size_t base = m_items.size();
        skipSpace();
        if (m_p < m_end && *m_p == u']') {
            ++m_p;
            out = Json(JsonArray());
            return true;
        }
        for (;;) {
            skipSpace();
            Json value;
            if (!parseValue(value, depth))
                return false;
            m_items.push_back(std::move(value));
            skipSpace();
            if (m_p >= m_end)
                return false;
            if (*m_p == u',') {
                ++m_p;
                continue;
            }
            if (*m_p != u']')
                return false;
            ++m_p;
            break;
        }
        JsonArray items(std::make_move_iterator(m_items.begin() + qsizetype(base)),
                        std::make_move_iterator(m_items.end()));
        m_items.resize(base);
        out = Json(std::move(items));
        return true;
    }

    static int hexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    bool parseString(QString &out)
    {
        ++m_p; // opening quote
        const QChar *start = m_p;
        const char16_t *p = reinterpret_cast<const char16_t *>(m_p);
        const char16_t *end = reinterpret_cast<const char16_t *>(m_end);
        size_t hash = 0;
        while (p < end) {
            const char16_t c = *p;
            if (c == u'"' || c == u'\\' || c < 0x20)
                break;
            hash = hash * 31 + c;
            ++p;
        }
        m_p = reinterpret_cast<const QChar *>(p);
        if (p < end && *p == u'"') {
            out = m_cache.get(start, m_p - start, hash);
            ++m_p;
            return true;
        }
        if (p < end && *p < 0x20)
            return false;
        if (m_p >= m_end)
            return false;
        // Slow path: the string has escapes.
        QString s(start, m_p - start);
        while (m_p < m_end) {
            const char16_t c = m_p->unicode();
            if (c == u'"') {
                ++m_p;
                out = std::move(s);
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != u'\\') {
                const QChar *run = m_p;
                while (m_p < m_end && *m_p != u'"' && *m_p != u'\\' && m_p->unicode() >= 0x20)
                    ++m_p;
                s.append(run, m_p - run);
                continue;
            }
            ++m_p;
            if (m_p >= m_end)
                return false;
            switch (m_p->unicode()) {
            case u'"':
                s.append(u'"');
                break;
            case u'\\':
                s.append(u'\\');
                break;
            case u'/':
                s.append(u'/');
                break;
            case u'b':
                s.append(u'\b');
                break;
            case u'f':
                s.append(u'\f');
                break;
            case u'n':
                s.append(u'\n');
                break;
            case u'r':
                s.append(u'\r');
                break;
            case u't':
                s.append(u'\t');
                break;
            case u'u': {
                if (m_end - m_p < 5)
                    return false;
                int code = 0;
                for (int i = 1; i <= 4; ++i) {
                    const int h = hexValue(m_p[i].unicode());
                    if (h < 0)
                        return false;
                    code = code * 16 + h;
                }
                // UTF-16 units go in one by one: pairs join by themselves, lone halves stay.
                s.append(QChar(char16_t(code)));
                m_p += 4;
                break;
            }
            default:
                return false;
            }
            ++m_p;
        }
        return false;
    }

    bool parseNumber(Json &out)
    {
        const QChar *start = m_p;
        bool negative = false;
        if (*m_p == u'-') {
            negative = true;
            ++m_p;
        }
        auto isDigit = [this] {
            return m_p < m_end && m_p->unicode() >= u'0' && m_p->unicode() <= u'9';
        };
        if (!isDigit())
            return false;
        qint64 intValue = 0;
        int intDigits = 0;
        if (*m_p == u'0') {
            ++m_p;
        } else {
            while (isDigit()) {
                if (intDigits < 18)
                    intValue = intValue * 10 + (m_p->unicode() - u'0');
                ++intDigits;
                ++m_p;
            }
        }
        bool simple = true;
        if (m_p < m_end && *m_p == u'.') {
            simple = false;
            ++m_p;
            if (!isDigit())
                return false;
            while (isDigit())
                ++m_p;
        }
        if (m_p < m_end && (*m_p == u'e' || *m_p == u'E')) {
            simple = false;
            ++m_p;
            if (m_p < m_end && (*m_p == u'+' || *m_p == u'-'))
                ++m_p;
            if (!isDigit())
                return false;
            while (isDigit())
                ++m_p;
        }
        if (simple && intDigits <= 15) {
            double d = double(intValue);
            out = Json(negative ? -d : d);
            return true;
        }
        return convertNumber(start, m_p, negative, out);
    }

    static bool convertNumber(const QChar *begin, const QChar *end, bool negative, Json &out)
    {
        std::string ascii;
        ascii.reserve(size_t(end - begin));
        for (const QChar *c = begin; c < end; ++c)
            ascii.push_back(char(c->unicode()));
        double d = 0;
        const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
        if (ec == std::errc::result_out_of_range) {
            d = overflows(ascii) ? HUGE_VAL : 0.0;
            if (negative)
                d = -d;
        } else if (ec != std::errc() || ptr != ascii.data() + ascii.size()) {
            return false;
        }
        out = Json(d);
        return true;
    }

    // Whether an out-of-range number is too large (rather than too small) for a double. The
    // value is about 0.d × 10^(m + e), where m places the first non-zero digit against the point.
    static bool overflows(const std::string &s)
    {
        size_t i = (s[0] == '-') ? 1 : 0;
        long long intDigits = 0;
        long long firstNonZero = 0;
        bool found = false;
        bool inFraction = false;
        long long fractionIndex = 0;
        for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
            if (s[i] == '.') {
                inFraction = true;
                continue;
            }
            if (!inFraction) {
                if (!found && s[i] != '0') {
                    found = true;
                    firstNonZero = intDigits;
                }
                ++intDigits;
            } else {
                if (!found && s[i] != '0') {
                    found = true;
                    firstNonZero = -fractionIndex - 1;
                }
                ++fractionIndex;
            }
        }
        if (!found)
            return false;
        const long long magnitude = firstNonZero >= 0 ? intDigits - firstNonZero : firstNonZero + 1;
        long long exponent = 0;
        if (i < s.size()) {
            ++i;
            bool expNegative = false;
            if (s[i] == '+' || s[i] == '-')
                expNegative = s[i++] == '-';
            for (; i < s.size(); ++i) {
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (s[i] - '0');
            }
            if (expNegative)
                exponent = -exponent;
        }
        return magnitude + exponent > 0;
    }

    const QChar *m_p;
    const QChar *m_end;
    int m_maxDepth;
    StringCache m_cache;
    std::vector<JsonMember> m_members;
    std::vector<Json> m_items;
};

} // namespace

std::optional<Json> parseJson(QStringView text, int maxDepth)
{
    Parser parser(text, maxDepth);
    return parser.parseDocument();
}

QString textFromUtf8(const char *data, qsizetype size)
{
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(data, size));
    }
    return QString::fromUtf8(data, size);
}

} // namespace Kasumiba
