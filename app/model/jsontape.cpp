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

#if defined(__SSE2__)
// The vector steps for either kind of text: how many units a load holds, and a mask with
// bit k set where unit k matches.
template<typename Unit>
struct Lanes;

template<>
struct Lanes<char16_t>
{
    static constexpr int COUNT = 8;
    static __m128i load(const char16_t *p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    // Bits per unit in _mm_movemask_epi8: two for a UTF-16 unit.
    static constexpr int SHIFT = 1;
    static __m128i equal(__m128i v, char c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(c)); }
    // Units below U+0020, which no string may hold as they are.
    static __m128i control(__m128i v)
    {
        // Unsigned: v <= 0x1F exactly when saturating v - 0x1F is zero.
        return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x1F)), _mm_setzero_si128());
    }
    // What ends a plain run of string: the same as a control unit here.
    static __m128i plainEnd(__m128i v) { return control(v); }
};

template<>
struct Lanes<char>
{
    static constexpr int COUNT = 16;
    static __m128i load(const char *p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    static constexpr int SHIFT = 0;
    static __m128i equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
    static __m128i control(__m128i v)
    {
        return _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
    }
    // Signed: bytes below 0x20 and every byte of a character beyond ASCII, which takes the
    // decoding way.
    static __m128i plainEnd(__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)); }
};
#endif

template<typename Unit>
inline unsigned unit(Unit c)
{
    return unsigned(std::make_unsigned_t<Unit>(c));
}

// Plot files are indented: a line break is followed by a run of spaces, skipped a vector at a
// time.
template<typename Unit>
const Unit *skipSpaceRun(const Unit *p, const Unit *end)
{
    while (p < end) {
        const Unit c = *p;
        if (c == ' ') {
#if defined(__SSE2__)
            using L = Lanes<Unit>;
            constexpr unsigned all = (1u << (L::COUNT << L::SHIFT)) - 1;
            while (end - p >= L::COUNT) {
                const unsigned other
                    = ~unsigned(_mm_movemask_epi8(L::equal(L::load(p), ' '))) & all;
                if (other) {
                    p += __builtin_ctz(other) >> L::SHIFT;
                    break;
                }
                p += L::COUNT;
            }
#endif
            while (p < end && *p == ' ')
                ++p;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

// Mostly there is nothing to skip, or the one space after a colon.
template<typename Unit>
inline const Unit *skipSpace(const Unit *p, const Unit *end)
{
    if (p < end && unit(*p) > ' ')
        return p;
    if (end - p >= 2 && *p == ' ' && unit(p[1]) > ' ')
        return p + 1;
    return skipSpaceRun(p, end);
}

// Between the values of a container written by the program: a line break and exactly
// `indent` spaces. Anything else takes the general way.
template<typename Unit>
inline const Unit *skipLine(const Unit *p, const Unit *end, qsizetype indent)
{
#if defined(__SSE2__)
    using L = Lanes<Unit>;
    if (indent >= 0 && indent <= L::COUNT && end - p >= L::COUNT + 2 && *p == '\n') {
        const unsigned spaces = unsigned(_mm_movemask_epi8(L::equal(L::load(p + 1), ' ')));
        const unsigned wanted = unsigned((1ull << (indent << L::SHIFT)) - 1);
        if ((spaces & wanted) == wanted && unit(p[1 + indent]) > ' ')
            return p + 1 + indent;
    }
#endif
    return skipSpace(p, end);
}

// The first unit from `p` that ends a plain run of string: a quotation mark, a backslash, a
// control character, or in UTF-8 a byte beyond ASCII.
template<typename Unit>
const Unit *stringRunEnd(const Unit *p, const Unit *end)
{
#if defined(__SSE2__)
    using L = Lanes<Unit>;
    while (end - p >= L::COUNT) {
        const __m128i v = L::load(p);
        const __m128i stop
            = _mm_or_si128(_mm_or_si128(L::equal(v, '"'), L::equal(v, '\\')), L::plainEnd(v));
        const unsigned mask = unsigned(_mm_movemask_epi8(stop));
        if (mask)
            return p + (__builtin_ctz(mask) >> L::SHIFT);
        p += L::COUNT;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && unit(*p) >= 0x20
           && (sizeof(Unit) == 2 || unit(*p) < 0x80))
        ++p;
    return p;
}

// The end of a string from `p` (its closing quotation mark), or nullptr when a control
// character or the end of the text comes first. `escaped` learns whether it holds escapes.
const char *quotedEnd(const char *p, const char *end, bool &escaped)
{
    for (;;) {
#if defined(__SSE2__)
        using L = Lanes<char>;
        while (end - p >= L::COUNT) {
            const __m128i v = L::load(p);
            const __m128i stop
                = _mm_or_si128(_mm_or_si128(L::equal(v, '"'), L::equal(v, '\\')), L::control(v));
            const unsigned mask = unsigned(_mm_movemask_epi8(stop));
            if (mask) {
                p += __builtin_ctz(mask);
                break;
            }
            p += L::COUNT;
        }
#endif
        while (p < end && *p != '"' && *p != '\\' && unit(*p) >= 0x20)
            ++p;
        if (p >= end || unit(*p) < 0x20)
            return nullptr;
        if (*p == '"')
            return p;
        escaped = true;
        p += 2; // the escape's letter is checked when it is decoded
        if (p > end)
            return nullptr;
    }
}

// The number of UTF-16 units that well-formed UTF-8 bytes make: every byte but the
// continuation bytes, and one more for each character beyond U+FFFF.
qsizetype utf16Length(const char *p, const char *end)
{
    qsizetype n = end - p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed bytes: continuation bytes are -128 to -65, leads of four bytes -16 to -1.
        const __m128i continuation = _mm_cmplt_epi8(v, _mm_set1_epi8(char(0xC0)));
        const __m128i four = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xEF))),
                                           _mm_cmplt_epi8(v, _mm_setzero_si128()));
        // Counted by summing ones, which needs no population-count instruction.
        const __m128i one = _mm_set1_epi8(1);
        const __m128i less = _mm_sad_epu8(_mm_and_si128(continuation, one), _mm_setzero_si128());
        const __m128i more = _mm_sad_epu8(_mm_and_si128(four, one), _mm_setzero_si128());
        const __m128i diff = _mm_sub_epi64(more, less);
        n += _mm_cvtsi128_si64(diff) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(diff, diff));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const unsigned c = unit(*p);
        if ((c & 0xC0) == 0x80)
            --n;
        else if (c >= 0xF0)
            ++n;
    }
    return n;
}

// Decodes UTF-8 bytes to UTF-16 at `out`, checking that they are well-formed: no overlong
// forms, no values past U+10FFFF and, unless `surrogates`, no encoded surrogates. Answers the
// end of what was written, or nullptr for bytes that are not UTF-8. Writes at most
// utf16Length(p, end) units.
char16_t *decodeUtf8(const char *p, const char *end, char16_t *out, bool surrogates = false)
{
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
                p += 16;
                out += 16;
                continue;
            }
        }
#endif
        const unsigned c = unit(*p);
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
            continue;
        }
        // Japanese text is mostly three bytes a character: checked by its value, without a
        // branch for each byte.
        if ((c & 0xF0) == 0xE0 && end - p >= 3) {
            const unsigned b1 = unit(p[1]);
            const unsigned b2 = unit(p[2]);
            const unsigned code = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            const bool continued = ((b1 & 0xC0) == 0x80) & ((b2 & 0xC0) == 0x80);
            const bool surrogate = (code & 0xF800) == 0xD800 && !surrogates;
            if (!continued || code < 0x800 || surrogate)
                return nullptr;
            *out++ = char16_t(code);
            p += 3;
            continue;
        }
        const auto cont = [&](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
            if (end - p <= i)
                return false;
            const unsigned b = unit(p[i]);
            return b >= low && b <= high;
        };
        if (c < 0xC2)
            return nullptr;
        if (c < 0xE0) {
            if (!cont(1))
                return nullptr;
            *out++ = char16_t(((c & 0x1F) << 6) | (unit(p[1]) & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            const unsigned low = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = (c == 0xED && !surrogates) ? 0x9F : 0xBF;
            if (!cont(1, low, high) || !cont(2))
                return nullptr;
            *out++
                = char16_t(((c & 0x0F) << 12) | ((unit(p[1]) & 0x3F) << 6) | (unit(p[2]) & 0x3F));
            p += 3;
        } else if (c < 0xF5) {
            const unsigned low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned high = c == 0xF4 ? 0x8F : 0xBF;
            if (!cont(1, low, high) || !cont(2) || !cont(3))
                return nullptr;
            const char32_t code = ((c & 0x07) << 18) | ((unit(p[1]) & 0x3F) << 12)
                                  | ((unit(p[2]) & 0x3F) << 6) | (unit(p[3]) & 0x3F);
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
            p += 4;
        } else {
            return nullptr;
        }
    }
    return out;
}

// The compared form of a decoded string: UTF-8, with pairs of surrogates joined and lone ones
// in the three-byte form.
std::string comparedForm(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()) * 3);
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

template<typename Unit>
bool literal(const Unit *&p, const Unit *end, const char *word, qsizetype n)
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

// Member names are short: compared in place, without a call.
template<typename Unit>
inline bool sameUnits(const Unit *a, const Unit *b, quint32 n)
{
    for (quint32 i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

int hexValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// The unit of a short escape's letter, or 0 for a letter that is none.
char16_t shortEscape(unsigned c)
{
    switch (c) {
    case '"':
        return u'"';
    case '\\':
        return u'\\';
    case '/':
        return u'/';
    case 'b':
        return u'\b';
    case 'f':
        return u'\f';
    case 'n':
        return u'\n';
    case 'r':
        return u'\r';
    case 't':
        return u'\t';
    default:
        return 0;
    }
}

// The code unit of the four hexadecimal digits at `p`, or -1.
template<typename Unit>
int hexUnit(const Unit *p)
{
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(unit(p[i]));
        if (h < 0)
            return -1;
        code = code * 16 + h;
    }
    return code;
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

const quint64 TEXT_HASH_SEED = QRandomGenerator::system()->generate64();

bool sameTextOf(std::string_view a, QStringView name)
{
    const size_t n = size_t(name.size());
    size_t i = 0;
#if defined(__SSE2__)
    // Identifiers are ASCII: sixteen bytes against sixteen units at a time while both agree.
    if (a.size() == n) {
        for (; i + 16 <= n; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a.data() + i));
            const __m128i zero = _mm_setzero_si128();
            const __m128i low
                = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name.utf16() + i));
            const __m128i high
                = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name.utf16() + i + 8));
            const __m128i same
                = _mm_and_si128(_mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, zero), low),
                                _mm_cmpeq_epi16(_mm_unpackhi_epi8(bytes, zero), high));
            // Bytes beyond ASCII never equal a unit here: the careful way below decides.
            if (_mm_movemask_epi8(same) != 0xFFFF || _mm_movemask_epi8(bytes) != 0)
                break;
        }
    }
#endif
    for (; i < a.size() && i < n; ++i) {
        const char16_t c = name.utf16()[i];
        if (c >= 0x80)
            return sameTextOf(a, std::string_view(comparedForm(name)));
        if (unit(a[i]) != c)
            return false;
    }
    return i == a.size() && i == n;
}

template<typename Unit>
inline bool BasicJsonTape<Unit>::scanString(const Unit *&p)
{
    const Unit *start = p + 1; // after the opening quotation mark
    const Unit *q = stringRunEnd(start, m_end);
    if (q < m_end && *q == '"') {
        m_entries.push_back(
            Entry{quint32(start - m_text), quint32(q - start), Type::String, quint8(0), 0});
        p = q + 1;
        return true;
    }
    p = q;
    return scanDecodedString(p, start);
}

// Most names are met again and again: the first slot tried holds them.
template<typename Unit>
inline void BasicJsonTape<Unit>::numberName(Entry &key)
{
    if ((key.flags & Decoded) || key.extent == 0 || key.extent > MAX_NAME_LENGTH)
        return;
    const Unit *p = m_text + key.start;
    const size_t i = nameHash(p, key.extent) & (NAME_SLOTS - 1);
    const NameSlot &slot = m_names[i];
    if (slot.number != 0 && slot.length == key.extent && sameUnits(slot.chars, p, key.extent))
        key.name = slot.number;
    else
        numberNewName(key, i);
}

template<typename Unit>
bool BasicJsonTape<Unit>::scan(const Unit *text, qsizetype size, int maxDepth)
{
    m_entries.clear();
    m_decoded.clear();
    m_names.assign(NAME_SLOTS, NameSlot());
    m_nameCount = 0;
    if (quint64(size) >= std::numeric_limits<quint32>::max())
        return false;
    m_text = text;
    m_end = m_text + size;
    // Plot files hold about one value in twelve characters (in eighteen bytes of UTF-8).
    m_entries.reserve(size_t(size / (UTF8 ? 18 : 12)) + 16);
    // The open containers, innermost last, with the number of values in each so far.
    struct Open
    {
        quint32 entry;
        quint32 count;
        bool object;
    };
    std::vector<Open> open;
    const Unit *p = skipSpace(m_text, m_end);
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
        if (p >= m_end || *p != '"' || !scanString(p))
            return false;
        numberName(m_entries.back());
        if (p < m_end && *p != ':')
            p = skipSpace(p, m_end);
        if (p >= m_end || *p != ':')
            return false;
        p = skipSpace(p + 1, m_end);
        return true;
    };

    for (;;) {
        // A value.
        if (p >= m_end)
            return false;
        switch (*p) {
        case '{':
        case '[': {
            if (open.size() >= size_t(maxDepth))
                return false;
            const bool object = *p == '{';
            open.push_back(Open{quint32(m_entries.size()), 0, object});
            push(object ? Type::Object : Type::Array, 0);
            p = skipLine(p + 1, m_end, qsizetype(open.size()) * 2);
            if (p < m_end && *p == (object ? '}' : ']')) {
                ++p;
                close(open.back());
                open.pop_back();
                break;
            }
            if (object && !memberName())
                return false;
            continue;
        }
        case '"':
            if (!scanString(p))
                return false;
            break;
        case 't':
            push(Type::True, 4);
            if (!literal(p, m_end, "true", 4))
                return false;
            break;
        case 'f':
            push(Type::False, 5);
            if (!literal(p, m_end, "false", 5))
                return false;
            break;
        case 'n':
            push(Type::Null, 4);
            if (!literal(p, m_end, "null", 4))
                return false;
            break;
        default:
            if (!scanNumber(p))
                return false;
        }
        // What follows a complete value: the next element or member, or the end of one or more
        // containers.
        for (;;) {
            if (p < m_end && *p != ',')
                p = skipLine(p, m_end, qsizetype(open.size()) * 2 - 2);
            if (open.empty())
                return p == m_end;
            ++open.back().count;
            if (p >= m_end)
                return false;
            const bool object = open.back().object;
            if (*p == ',') {
                p = skipLine(p + 1, m_end, qsizetype(open.size()) * 2);
                if (object && !memberName())
                    return false;
                break;
            }
            if (*p != (object ? '}' : ']'))
                return false;
            ++p;
            close(open.back());
            open.pop_back();
        }
    }
}

template<>
bool BasicJsonTape<char16_t>::scanDecodedString(const char16_t *&p, const char16_t *start)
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
                                      quint8(Decoded), 0});
            m_decoded.push_back(DecodedString{std::move(s), 0, 0, {}});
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
        if (*p == u'u') {
            if (m_end - p < 5)
                return false;
            const int code = hexUnit(p + 1);
            if (code < 0)
                return false;
            // UTF-16 units go in one by one: pairs join by themselves, lone halves stay.
            s.append(QChar(char16_t(code)));
            p += 4;
        } else {
            const char16_t e = shortEscape(*p);
            if (!e)
                return false;
            s.append(QChar(e));
        }
        ++p;
    }
    return false;
}

// A string with escapes or characters beyond ASCII: checked and decoded once, here.
template<>
bool BasicJsonTape<char>::scanDecodedString(const char *&p, const char *start)
{
    bool escaped = false;
    const char *close = quotedEnd(p, m_end, escaped);
    if (!close)
        return false;
    DecodedString d;
    if (!escaped) {
        // Exactly as long as it needs to be: the records keep these strings.
        d.text = QString(utf16Length(start, close), Qt::Uninitialized);
        if (!decodeUtf8(start, close, reinterpret_cast<char16_t *>(d.text.data())))
            return false;
        d.start = quint32(start - m_text);
        d.length = quint32(close - start);
    } else {
        QString s;
        const auto append = [&s](const char *from, const char *to) {
            const qsizetype at = s.size();
            s.resize(at + utf16Length(from, to));
            return decodeUtf8(from, to, reinterpret_cast<char16_t *>(s.data()) + at) != nullptr;
        };
        for (const char *q = start; q < close;) {
            const char *b = static_cast<const char *>(std::memchr(q, '\\', size_t(close - q)));
            if (!b)
                b = close;
            if (!append(q, b))
                return false;
            if (b == close)
                break;
            ++b;
            if (*b == 'u') {
                const int code = close - b >= 5 ? hexUnit(b + 1) : -1;
                if (code < 0)
                    return false;
                // UTF-16 units go in one by one: pairs join by themselves, lone halves stay.
                s.append(QChar(char16_t(code)));
                q = b + 5;
            } else {
                const char16_t e = shortEscape(unit(*b));
                if (!e)
                    return false;
                s.append(QChar(e));
                q = b + 1;
            }
        }
        d.own = comparedForm(s);
        d.text = std::move(s);
    }
    m_entries.push_back(
        Entry{quint32(m_decoded.size()), quint32(d.text.size()), Type::String, quint8(Decoded), 0});
    m_decoded.push_back(std::move(d));
    p = close + 1;
    return true;
}

template<typename Unit>
bool BasicJsonTape<Unit>::scanNumber(const Unit *&p)
{
    const Unit *start = p;
    const auto isDigit = [&] {
        return p < m_end && *p >= '0' && *p <= '9';
    };
    if (*p == '-')
        ++p;
    if (!isDigit())
        return false;
    int digits = 0;
    if (*p == '0') {
        ++p;
        digits = 1;
    } else {
        while (isDigit()) {
            ++p;
            ++digits;
        }
    }
    bool integer = digits <= 15;
    if (p < m_end && *p == '.') {
        integer = false;
        ++p;
        if (!isDigit())
            return false;
        while (isDigit())
            ++p;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        integer = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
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

template<typename Unit>
void BasicJsonTape<Unit>::numberNewName(Entry &key, size_t i)
{
    const Unit *p = m_text + key.start;
    const size_t mask = NAME_SLOTS - 1;
    for (;; i = (i + 1) & mask) {
        NameSlot &slot = m_names[i];
        if (slot.number == 0) {
            if (m_nameCount == MAX_NAMES)
                return;
            slot.length = quint16(key.extent);
            slot.number = ++m_nameCount;
            std::memcpy(slot.chars, p, key.extent * sizeof(Unit));
            key.name = slot.number;
            return;
        }
        if (slot.length == key.extent && sameUnits(slot.chars, p, key.extent)) {
            key.name = slot.number;
            return;
        }
    }
}

template<typename Unit>
quint16 BasicJsonTape<Unit>::nameNumber(QStringView name) const
{
    if (name.isEmpty() || name.size() > qsizetype(MAX_NAME_LENGTH) || m_names.empty())
        return 0;
    // Only names without escapes are numbered; in UTF-8 text only ASCII ones.
    Unit units[MAX_NAME_LENGTH];
    const quint32 n = quint32(name.size());
    for (quint32 k = 0; k < n; ++k) {
        const char16_t c = name.utf16()[k];
        if (UTF8 && c >= 0x80)
            return 0;
        units[k] = Unit(c);
    }
    const size_t mask = NAME_SLOTS - 1;
    for (size_t i = nameHash(units, n) & mask;; i = (i + 1) & mask) {
        const NameSlot &slot = m_names[i];
        if (slot.number == 0)
            return 0;
        if (slot.length == n && sameUnits(slot.chars, units, n))
            return slot.number;
    }
}

template<typename Unit>
double BasicJsonTape<Unit>::number(quint32 i) const
{
    const Entry &e = m_entries[i];
    const Unit *p = m_text + e.start;
    const Unit *end = p + e.extent;
    const bool negative = *p == '-';
    if (e.flags & Integer) {
        qint64 n = 0;
        for (const Unit *q = p + (negative ? 1 : 0); q < end; ++q)
            n = n * 10 + (*q - '0');
        const double d = double(n);
        return negative ? -d : d;
    }
    // The characters are all ASCII: the scan has checked them.
    char small[64];
    std::string large;
    const char *ascii;
    if constexpr (UTF8) {
        ascii = p;
    } else {
        char *copy = small;
        if (e.extent > sizeof small) {
            large.resize(e.extent);
            copy = large.data();
        }
        for (quint32 k = 0; k < e.extent; ++k)
            copy[k] = char(p[k]);
        ascii = copy;
    }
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

template<typename Unit>
QString BasicTapeSource<Unit>::text(const typename Tape::Entry &e)
{
    if (e.flags & Tape::Decoded)
        return m_tape.decoded(e.start).text;
    if (e.extent > 24)
        return m_tape.string(e);
    // Not decoded: in UTF-8 text all ASCII, one unit a byte.
    const Key key = m_tape.view(e);
    QString &slot = m_cache[KeyHash()(key) & (m_cache.size() - 1)];
    if (slot.size() == qsizetype(key.size()) && sameTextOf(key, QStringView(slot)))
        return slot;
    slot = m_tape.string(e);
    return slot;
}

template<typename Unit>
Json BasicTapeSource<Unit>::toJson(const Value &v)
{
    switch (type(v)) {
    case Tape::Type::Array: {
        JsonArray items;
        items.reserve(size_t(arraySize(v)));
        forEachElement(v, [&](const Value &item) { items.push_back(toJson(item)); });
        return Json(std::move(items));
    }
    case Tape::Type::Object: {
        std::vector<JsonMember> members;
        QHash<QString, size_t> index;
        forEachMember(v, [&](const Name &key, const Value &value) {
            addMemberKeepingFirstPlace(members, 0, index, keyText(key), toJson(value));
        });
        return Json(JsonObject(std::move(members)));
    }
    case Tape::Type::String:
        return Json(string(v));
    case Tape::Type::Number:
        return Json(number(v));
    case Tape::Type::True:
        return Json(true);
    case Tape::Type::False:
        return Json(false);
    case Tape::Type::Null:
        return Json();
    }
    return Json();
}

template class BasicJsonTape<char16_t>;
template class BasicJsonTape<char>;
template class BasicTapeSource<char16_t>;
template class BasicTapeSource<char>;

} // namespace Kasumiba
