/*
 * Produces JSON text with the number and string forms of JavaScript's JSON.stringify, either from
 * a tree of values or from a sequence of calls. A value or member name first goes through
 * beforeValue(), which writes the comma and line break it needs, and then appends its own text to
 * one shared buffer. Two pieces of state steer this: a stack with one flag per open container,
 * true while that container is still empty, and a mark that a member name was just written.
 * Callers must close what they open and follow each name with exactly one value.
 */
#include "app/model/jsonwriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kasumiba {

void appendJsNumber(TextBuffer &out, double d)
{
    // JSON has no NaN or infinity, so these become null and do not read back as numbers.
    if (!std::isfinite(d)) {
        out.append(u"null", 4);
        return;
    }
    if (d == 0) {
        out.append(u'0'); // -0 too
        return;
    }
    // Ample for the shortest scientific form: -2.2250738585072014e-308 takes 24 characters.
    char buf[64];
    // Whole numbers in this range fit qint64 exactly, and their plain digits are already the
    // JavaScript form.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        const auto r = std::to_chars(buf, buf + sizeof buf, qint64(d));
        out.appendLatin1(buf, r.ptr - buf);
        return;
    }
    // Shortest round-trip digits, then laid out the way JavaScript lays them out.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, size_t(r.ptr - buf));
    const bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.')
            digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the plus of "e+02" has to be stepped
    // over.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    const int k = int(digits.size());
    // 123.45 arrives as 1.2345e+02: digits 12345, k = 5, exponent 2, n = 3, so the second branch
    // below splits it into 123 and 45.
    const int n = exponent + 1; // the decimal point sits after n digits
    std::string text;
    if (negative)
        text.push_back('-');
    // 1e20 has k = 1 and n = 21 and gets 20 zeros; 1e21 has n = 22 and falls through to the
    // exponent form, 1e+21.
    if (k <= n && n <= 21) {
        text += digits;
        text.append(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        text += digits.substr(0, size_t(n));
        text.push_back('.');
        text += digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.000001 has n = -5, hence five zeros after the point; 1e-7 has n = -6 and takes the
        // exponent form instead.
        text += "0.";
        text.append(size_t(-n), '0');
        text += digits;
    } else {
        text.push_back(digits[0]);
        if (k > 1) {
            text.push_back('.');
            text += digits.substr(1);
        }
        text.push_back('e');
        text.push_back(n - 1 >= 0 ? '+' : '-');
        text += std::to_string(std::abs(n - 1));
    }
    out.appendLatin1(text.data(), qsizetype(text.size()));
}

void appendJsNumber(QString &out, double d)
{
    TextBuffer buffer;
    appendJsNumber(buffer, d);
    out.append(buffer.take());
}

QString jsNumberText(double d)
{
    QString s;
    appendJsNumber(s, d);
    return s;
}

JsonWriter::JsonWriter(int indent)
    : m_indent(indent)
{}

void JsonWriter::newline()
{
    if (m_indent <= 0)
        return;
    m_out.appendLine(qsizetype(m_levels.size()) * m_indent);
}

void JsonWriter::beforeValue()
{
    // The name already wrote the separator for its member, so the value behind it gets neither
    // comma nor line break.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A root value has no container around it and needs no separator.
    if (m_levels.empty())
        return;
    if (!m_levels.back())
        m_out.append(u',');
    m_levels.back() = false;
    newline();
}

void JsonWriter::open(char16_t bracket)
{
    // Must come before the push: the comma and the cleared flag belong to the parent, not to the
    // new container.
    beforeValue();
    m_out.append(bracket);
    m_levels.push_back(true);
}

void JsonWriter::close(char16_t bracket)
{
    // The flag is read before the pop, and the pop precedes newline(), so that the closing bracket
    // is indented like the parent's contents.
    const bool empty = m_levels.back();
    m_levels.pop_back();
    if (!empty)
        newline(); // empty containers stay on their member's line: [] and {}
    m_out.append(bracket);
}

namespace {

// The first character from `p` that may need an escape: a control character, a quotation
// mark, a backslash or half of a surrogate pair. Eight characters at a time where possible.
const QChar *plainRunEnd(const QChar *p, const QChar *end)
{
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x1F);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    // Two bits per character of the eight at `q`.
    const auto special = [&](const QChar *q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        // The saturating subtraction leaves zero exactly for units up to 0x1F, which gives an
        // unsigned comparison that SSE2 lacks for 16-bit lanes.
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, below), _mm_setzero_si128());
        return unsigned(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
            _mm_or_si128(control, _mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate)))));
    };
    const QChar *start = p;
    for (; end - p >= 8; p += 8) {
        // Each character owns two mask bits, so halving the number of trailing zero bits gives its
        // index.
        if (const unsigned mask = special(p))
            return p + (__builtin_ctz(mask) >> 1);
    }
    // The rest of a longer text: the last eight characters, less those already looked at.
    if (p < end && end - start >= 8) {
        // With 11 characters, p is at 8 and last at 3; shifting out 10 bits drops the five
        // characters already checked, so bit 0 belongs to p again. The length check above keeps
        // last from falling before the start.
        const QChar *last = end - 8;
        const unsigned mask = special(last) >> ((p - last) * 2);
        return mask ? p + (__builtin_ctz(mask) >> 1) : end;
    }
#endif
    while (p < end) {
        const char16_t c = p->unicode();
        if (c < 0x20 || c == u'"' || c == u'\\' || (c >= 0xD800 && c <= 0xDFFF))
            break;
        ++p;
    }
    return p;
}

void appendEscaped(TextBuffer &out, QStringView s)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    const QChar *p = s.data();
    const QChar *end = p + s.size();
    // Most texts need no escape at all: written in one piece.
    const QChar *plain = plainRunEnd(p, end);
    if (plain == end) {
        out.appendQuoted(s);
        return;
    }
    out.append(u'"');
    while (p < end) {
        const QChar *run = p;
        // May return p itself when two special characters are adjacent; the run is then empty and
        // nothing is lost.
        p = plainRunEnd(p, end);
        out.append(QStringView(run, p - run));
        if (p >= end)
            break;
        const char16_t c = p->unicode();
        if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1].unicode() >= 0xDC00
            && p[1].unicode() <= 0xDFFF) {
            out.append(QStringView(p, 2)); // a proper pair is an ordinary character
            p += 2;
            continue;
        }
        switch (c) {
        case u'"':
            out.append(u"\\\"");
            break;
        case u'\\':
            out.append(u"\\\\");
            break;
        case u'\b':
            out.append(u"\\b");
            break;
        case u'\f':
            out.append(u"\\f");
            break;
        case u'\n':
            out.append(u"\\n");
            break;
        case u'\r':
            out.append(u"\\r");
            break;
        case u'\t':
            out.append(u"\\t");
            break;
        default: {
            const char16_t esc[]
                = {u'\\',      u'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15],
                   hex[c & 15]};
            // The array has no terminating zero, so the length must be passed.
            out.append(esc, 6);
        }
        }
        ++p;
    }
    out.append(u'"');
}
} // namespace

void JsonWriter::key(QStringView name)
{
    beforeValue();
    appendEscaped(m_out, name);
    if (m_indent > 0)
        m_out.append(u": ", 2);
    else
        m_out.append(u':');
    m_afterKey = true;
}

// Like key() but without the search for characters to escape, so the name must not contain any.
void JsonWriter::plainKey(QStringView name)
{
    beforeValue();
    m_out.appendQuoted(name);
    if (m_indent > 0)
        m_out.append(u": ", 2);
    else
        m_out.append(u':');
    m_afterKey = true;
}

void JsonWriter::null()
{
    beforeValue();
    m_out.append(u"null", 4);
}

void JsonWriter::boolean(bool b)
{
    beforeValue();
    if (b)
        m_out.append(u"true", 4);
    else
        m_out.append(u"false", 5);
}

void JsonWriter::number(double d)
{
    beforeValue();
    appendJsNumber(m_out, d);
}

void JsonWriter::string(QStringView s)
{
    beforeValue();
    appendEscaped(m_out, s);
}

// Recurses once per nesting level, so the depth of the tree is bounded by the call stack. Members
// keep the order in which members() yields them.
void JsonWriter::value(const Json &json)
{
    switch (json.type()) {
    case Json::Type::Null:
        null();
        break;
    case Json::Type::Bool:
        boolean(json.toBool());
        break;
    case Json::Type::Number:
        number(json.toNumber());
        break;
    case Json::Type::String:
        string(json.toString());
        break;
    case Json::Type::Array:
        beginArray();
        for (const Json &item : json.toArray())
            value(item);
        endArray();
        break;
    case Json::Type::Object:
        beginObject();
        for (const JsonMember &m : json.toObject().members()) {
            key(m.first);
            value(m.second);
        }
        endObject();
        break;
    }
}

// An indent of zero or less gives compact text, without line breaks or a space after the colons.
QString stringifyJson(const Json &value, int indent)
{
    JsonWriter writer(indent);
    writer.value(value);
    return writer.take();
}

} // namespace Kasumiba
