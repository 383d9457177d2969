#include "app/model/jsontape_p.h"

#include "app/model/jsonreader.h"

#include <QHash>
#include <QRandomGenerator>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kasumiba {

namespace {

// Plot files are indented: a line break is followed by a run of spaces, skipped eight
// characters at a time.
const char16_t *skipSpaceRun(const char16_t *p, const char16_t *end)
{
    while (p < end) {
        const char16_t c = *p;
        if (c == u' ') {
#if defined(__SSE2__)
            const __m128i space = _mm_set1_epi16(' ');
            while (end - p >= 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const unsigned other
                    = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, space))) & 0xFFFFu;
                if (other) {
                    p += __builtin_ctz(other) >> 1;
                    break;
                }
                p += 8;
            }
#endif
            while (p < end && *p == u' ')
                ++p;
        } else if (c == u'\n' || c == u'\r' || c == u'\t') {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

// Mostly there is nothing to skip, or the one space after a colon.
inline const char16_t *skipSpace(const char16_t *p, const char16_t *end)
{
    if (p < end && (*p > u' '))
        return p;
    if (end - p >= 2 && *p == u' ' && p[1] > u' ')
        return p + 1;
    return skipSpaceRun(p, end);
}

// Between the values of a container written by the program: a line break and exactly
// `indent` spaces. Anything else takes the general way.
inline const char16_t *skipLine(const char16_t *p, const char16_t *end, qsizetype indent)
{
#if defined(__SSE2__)
    if (indent >= 0 && indent <= 8 && end - p >= 10 && *p == u'\n') {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        const unsigned spaces
            = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(' '))));
        const unsigned wanted = (1u << (2 * indent)) - 1;
        if ((spaces & wanted) == wanted && p[1 + indent] > u' ')
            return p + 1 + indent;
    }
#endif
    return skipSpace(p, end);
}

// The first character from `p` that ends a plain run of string: a quotation mark, a backslash
// or a control character.
const char16_t *stringRunEnd(const char16_t *p, const char16_t *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i below = _mm_set1_epi16(0x1F);
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Unsigned: v <= 0x1F exactly when saturating v - 0x1F is zero.
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, below), _mm_setzero_si128());
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)), control);
        const unsigned mask = unsigned(_mm_movemask_epi8(stop));
        if (mask)
            return p + (__builtin_ctz(mask) >> 1);
        p += 8;
    }
#endif
    while (p < end && *p != u'"' && *p != u'\\' && *p >= 0x20)
        ++p;
    return p;
}

// Member names are short: compared in place, without a call.
inline bool sameUnits(const char16_t *a, const char16_t *b, quint32 n)
{
    for (quint32 i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool literal(const char16_t *&p, const char16_t *end, const char16_t *word, qsizetype n)
{
    if (end - p < n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != word[i])
            return false;
    }
    p += n;
    return true;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Whether an out-of-range number is too large (rather than too small) for a double. The
// value is about 0.d × 10^(m + e), where m places the first non-zero digit against the point.
bool overflows(const std::string &s)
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

} // namespace

inline bool JsonTape::scanString(const char16_t *&p)
{
    const char16_t *start = p + 1; // after the opening quotation mark
    const char16_t *q = stringRunEnd(start, m_end);
    if (q < m_end && *q == u'"') {
        m_entries.push_back(
            Entry{quint32(start - m_text), quint32(q - start), Type::String, quint8(0), 0});
        p = q + 1;
        return true;
    }
    p = q;
    return scanEscapedString(p, start);
}

// Most names are met again and again: the first slot tried holds them.
inline void JsonTape::numberName(Entry &key)
{
    if ((key.flags & Escaped) || key.extent == 0 || key.extent > MAX_NAME_LENGTH)
        return;
    const char16_t *p = m_text + key.start;
    const size_t i = nameHash(p, key.extent) & (NAME_SLOTS - 1);
    const NameSlot &slot = m_names[i];
    if (slot.number != 0 && slot.length == key.extent && sameUnits(slot.chars, p, key.extent))
        key.name = slot.number;
    else
        numberNewName(key, i);
}

bool JsonTape::scan(QStringView text, int maxDepth)
{
    m_entries.clear();
    m_decoded.clear();
    m_names.assign(NAME_SLOTS, NameSlot());
    m_nameCount = 0;
    if (quint64(text.size()) >= std::numeric_limits<quint32>::max())
        return false;
    m_text = text.utf16();
    m_end = m_text + text.size();
    // Plot files hold about one value in twelve characters.
    m_entries.reserve(size_t(text.size() / 12) + 16);
    // The open containers, innermost last, with the number of values in each so far.
    struct Open
    {
        quint32 entry;
        quint32 count;
        bool object;
    };
    std::vector<Open> open;
    const char16_t *p = skipSpace(m_text, m_end);
    const auto push = [&](Type type, quint32 extent, quint8 flags = 0) {
        m_entries.push_back(Entry{quint32(p - m_text), extent, type, flags, 0});
    };
    // A container ends: its entry learns where its values end and how many there are.
    const auto close = [&](const Open &container) {
        Entry &e = m_entries[container.entry];
        e.extent = quint32(m_entries.size());
        e.start = container.count;
    };
    // After '{' or ',' and white space in an object: the member's name and its colon.
    const auto memberName = [&]() -> bool {
        if (p >= m_end || *p != u'"' || !scanString(p))
            return false;
        numberName(m_entries.back());
        if (p < m_end && *p != u':')
            p = skipSpace(p, m_end);
        if (p >= m_end || *p != u':')
            return false;
        p = skipSpace(p + 1, m_end);
        return true;
    };

    for (;;) {
        // A value.
        if (p >= m_end)
            return false;
        switch (*p) {
        case u'{':
        case u'[': {
            if (open.size() >= size_t(maxDepth))
                return false;
            const bool object = *p == u'{';
            open.push_back(Open{quint32(m_entries.size()), 0, object});
            push(object ? Type::Object : Type::Array, 0);
            p = skipLine(p + 1, m_end, qsizetype(open.size()) * 2);
            if (p < m_end && *p == (object ? u'}' : u']')) {
                ++p;
                close(open.back());
                open.pop_back();
                break;
            }
            if (object && !memberName())
                return false;
            continue;
        }
        case u'"':
            if (!scanString(p))
                return false;
            break;
        case u't':
            push(Type::True, 4);
            if (!literal(p, m_end, u"true", 4))
                return false;
            break;
        case u'f':
            push(Type::False, 5);
            if (!literal(p, m_end, u"false", 5))
                return false;
            break;
        case u'n':
            push(Type::Null, 4);
            if (!literal(p, m_end, u"null", 4))
                return false;
            break;
        default:
            if (!scanNumber(p))
                return false;
        }
        // What follows a complete value: the next element or member, or the end of one or more
        // containers.
        for (;;) {
            if (p < m_end && *p != u',')
                p = skipLine(p, m_end, qsizetype(open.size()) * 2 - 2);
            if (open.empty())
                return p == m_end;
            ++open.back().count;
            if (p >= m_end)
                return false;
            const bool object = open.back().object;
            if (*p == u',') {
                p = skipLine(p + 1, m_end, qsizetype(open.size()) * 2);
                if (object && !memberName())
                    return false;
                break;
            }
            if (*p != (object ? u'}' : u']'))
                return false;
            ++p;
            close(open.back());
            open.pop_back();
        }
    }
}

bool JsonTape::scanEscapedString(const char16_t *&p, const char16_t *start)
{
    if (p >= m_end || *p != u'\\')
        return false;
    // Escapes: the text is decoded once, here.
    QString s(reinterpret_cast<const QChar *>(start), p - start);
    while (p < m_end) {
        const char16_t c = *p;
        if (c == u'"') {
            ++p;
            m_entries.push_back(Entry{quint32(m_decoded.size()), quint32(s.size()), Type::String,
                                      quint8(Escaped), 0});
            m_decoded.push_back(std::move(s));
            return true;
        }
        if (c < 0x20)
            return false;
        if (c != u'\\') {
            const char16_t *run = p;
            p = stringRunEnd(p, m_end);
            s.append(reinterpret_cast<const QChar *>(run), p - run);
            continue;
        }
        if (++p >= m_end)
            return false;
        switch (*p) {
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
            if (m_end - p < 5)
                return false;
            int code = 0;
            for (int i = 1; i <= 4; ++i) {
                const int h = hexValue(p[i]);
                if (h < 0)
                    return false;
                code = code * 16 + h;
            }
            // UTF-16 units go in one by one: pairs join by themselves, lone halves stay.
            s.append(QChar(char16_t(code)));
            p += 4;
            break;
        }
        default:
            return false;
        }
        ++p;
    }
    return false;
}

bool JsonTape::scanNumber(const char16_t *&p)
{
    const char16_t *start = p;
    const auto isDigit = [&] {
        return p < m_end && *p >= u'0' && *p <= u'9';
    };
    if (*p == u'-')
        ++p;
    if (!isDigit())
        return false;
    int digits = 0;
    if (*p == u'0') {
        ++p;
        digits = 1;
    } else {
        while (isDigit()) {
            ++p;
            ++digits;
        }
    }
    bool integer = digits <= 15;
    if (p < m_end && *p == u'.') {
        integer = false;
        ++p;
        if (!isDigit())
            return false;
        while (isDigit())
            ++p;
    }
    if (p < m_end && (*p == u'e' || *p == u'E')) {
        integer = false;
        ++p;
        if (p < m_end && (*p == u'+' || *p == u'-'))
            ++p;
        if (!isDigit())
            return false;
        while (isDigit())
            ++p;
    }
    m_entries.push_back(Entry{quint32(start - m_text), quint32(p - start), Type::Number,
                              quint8(integer ? Integer : 0), 0});
    return true;
}

void JsonTape::numberNewName(Entry &key, size_t i)
{
    const char16_t *p = m_text + key.start;
    const size_t mask = NAME_SLOTS - 1;
    for (;; i = (i + 1) & mask) {
        NameSlot &slot = m_names[i];
        if (slot.number == 0) {
            if (m_nameCount == MAX_NAMES)
                return;
            slot.length = quint16(key.extent);
            slot.number = ++m_nameCount;
            std::memcpy(slot.chars, p, key.extent * sizeof(char16_t));
            key.name = slot.number;
            return;
        }
        if (slot.length == key.extent && sameUnits(slot.chars, p, key.extent)) {
            key.name = slot.number;
            return;
        }
    }
}

quint16 JsonTape::nameNumber(QStringView name) const
{
    if (name.isEmpty() || name.size() > qsizetype(MAX_NAME_LENGTH) || m_names.empty())
        return 0;
    const quint32 n = quint32(name.size());
    const size_t mask = NAME_SLOTS - 1;
    for (size_t i = nameHash(name.utf16(), n) & mask;; i = (i + 1) & mask) {
        const NameSlot &slot = m_names[i];
        if (slot.number == 0)
            return 0;
        if (slot.length == n && sameUnits(slot.chars, name.utf16(), n))
            return slot.number;
    }
}

double JsonTape::number(quint32 i) const
{
    const Entry &e = m_entries[i];
    const char16_t *p = m_text + e.start;
    const char16_t *end = p + e.extent;
    const bool negative = *p == u'-';
    if (e.flags & Integer) {
        qint64 n = 0;
        for (const char16_t *q = p + (negative ? 1 : 0); q < end; ++q)
            n = n * 10 + (*q - u'0');
        const double d = double(n);
        return negative ? -d : d;
    }
    // The characters are all ASCII: the scan has checked them.
    char small[64];
    std::string large;
    char *ascii = small;
    if (e.extent > sizeof small) {
        large.resize(e.extent);
        ascii = large.data();
    }
    for (quint32 k = 0; k < e.extent; ++k)
        ascii[k] = char(p[k]);
    double d = 0;
    const auto [ptr, ec] = std::from_chars(ascii, ascii + e.extent, d);
    Q_UNUSED(ptr);
    if (ec == std::errc::result_out_of_range) {
        d = overflows(std::string(ascii, e.extent)) ? HUGE_VAL : 0.0;
        if (negative)
            d = -d;
    }
    return d;
}

const quint64 TapeSource::KeyHash::SEED = QRandomGenerator::system()->generate64();

QString TapeSource::text(QStringView s)
{
    if (s.size() > 24)
        return s.toString();
    const size_t hash = KeyHash()(s);
    QString &slot = m_cache[hash & (m_cache.size() - 1)];
    if (slot.size() == s.size() && QStringView(slot) == s)
        return slot;
    slot = s.toString();
    return slot;
}

Json TapeSource::toJson(const Value &v)
{
    switch (type(v)) {
    case JsonTape::Type::Array: {
        JsonArray items;
        items.reserve(size_t(arraySize(v)));
        forEachElement(v, [&](const Value &item) { items.push_back(toJson(item)); });
        return Json(std::move(items));
    }
    case JsonTape::Type::Object: {
        std::vector<JsonMember> members;
        QHash<QString, size_t> index;
        forEachMember(v, [&](const Name &key, const Value &value) {
            addMemberKeepingFirstPlace(members, 0, index, text(key.text), toJson(value));
        });
        return Json(JsonObject(std::move(members)));
    }
    case JsonTape::Type::String:
        return Json(string(v));
    case JsonTape::Type::Number:
        return Json(number(v));
    case JsonTape::Type::True:
        return Json(true);
    case JsonTape::Type::False:
        return Json(false);
    case JsonTape::Type::Null:
        return Json();
    }
    return Json();
}

} // namespace Kasumiba
