#pragma once

// Private to the model: the reading side of the plot, backup and session formats.

#include "app/model/json.h"

#include <QString>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace Kasumiba {

// A JSON text checked and indexed in one pass, without copying it: one entry per value (and
// per member name), in document order, each pointing at its characters in the text. Strings
// without escapes are read straight from the text, so reading a plot costs no conversion to
// UTF-8 and no tree. The rules are those of JavaScript's JSON.parse.
class JsonTape
{
public:
    enum class Type : quint8 { Null, False, True, Number, String, Array, Object };
    enum Flag : quint8 {
        // A string with escapes: `start` indexes its decoded text in decoded().
        Escaped = 1,
        // A number without fraction or exponent and with at most 15 digits: exact as an integer.
        Integer = 2,
    };

    struct Entry
    {
        // Where the characters begin (after the quotation mark of a string); for a container
        // the number of its values (of its members for an object).
        quint32 start;
        // A string's or number's length; for a container its end: the entry after it.
        quint32 extent;
        Type type;
        quint8 flags;
        // For a member name: its number among the names of the text (0: not numbered), so
        // that readers tell names apart without going back to their characters.
        quint16 name;
    };

    // False when `text` is not JSON, nests deeper than `maxDepth`, or is too long to index.
    bool scan(QStringView text, int maxDepth);

    const Entry &at(quint32 i) const { return m_entries[i]; }
    // The entry after a value and everything in it.
    quint32 next(quint32 i) const
    {
        const Entry &e = m_entries[i];
        return (e.type == Type::Array || e.type == Type::Object) ? e.extent : i + 1;
    }
    const char16_t *text() const { return m_text; }
    const QString &decoded(quint32 i) const { return m_decoded[i]; }

    // A number's value; too large exponents give infinities, too small ones zero.
    double number(quint32 i) const;

    // The number of a member name of the text, or 0 when it is none or was not numbered.
    quint16 nameNumber(QStringView name) const;

private:
    bool scanString(const char16_t *&p);
    bool scanEscapedString(const char16_t *&p, const char16_t *start);
    bool scanNumber(const char16_t *&p);
    void numberName(Entry &key);
    void numberNewName(Entry &key, size_t slot);

    // Member names by their characters: short, unescaped names are numbered as they are met.
    // Each slot keeps its own copy of the characters, close at hand.
    static constexpr quint32 MAX_NAME_LENGTH = 28;
    struct NameSlot
    {
        quint16 length = 0;
        quint16 number = 0;
        char16_t chars[MAX_NAME_LENGTH];
    };
    static constexpr size_t NAME_SLOTS = 1024;
    static constexpr quint16 MAX_NAMES = NAME_SLOTS / 2;
    static size_t nameHash(const char16_t *p, quint32 n)
    {
        return size_t(n) * 97 + size_t(p[0]) * 31 + p[n - 1] + (size_t(p[n / 2]) << 3);
    }
    std::vector<NameSlot> m_names;
    quint16 m_nameCount = 0;

    const char16_t *m_text = nullptr;
    const char16_t *m_end = nullptr;
    std::vector<Entry> m_entries;
    std::vector<QString> m_decoded;
};

// Reads a tape through the interface that the format readers share with JsonTreeSource.
class TapeSource
{
public:
    struct Value
    {
        const JsonTape *tape;
        quint32 index;
    };
    // A string value's text as a key, valid while the tape and its text live.
    using Key = QStringView;
    // A member's name: its text and its number on the tape.
    struct Name
    {
        QStringView text;
        quint16 number;
    };
    // Numbers for a reader's member names: names compare by number where the tape has them.
    template<size_t N>
    std::array<quint16, N> nameNumbers(const QStringView (&names)[N]) const
    {
        std::array<quint16, N> numbers{};
        for (size_t i = 0; i < N; ++i)
            numbers[i] = m_tape.nameNumber(names[i]);
        return numbers;
    }
    static bool nameIs(const Name &key, quint16 number, QStringView name)
    {
        return key.number ? key.number == number : sameText(key.text, name);
    }
    // A quick multiply-and-fold over four characters at a time, seeded once per run so that
    // no file can be made to collide on purpose.
    struct KeyHash
    {
        size_t operator()(QStringView key) const
        {
            quint64 h = SEED ^ (quint64(key.size()) * 0x9E3779B97F4A7C15ull);
            const char16_t *p = key.utf16();
            qsizetype n = key.size();
            for (; n >= 4; p += 4, n -= 4) {
                quint64 w;
                std::memcpy(&w, p, 8);
                h = (h ^ w) * 0xFF51AFD7ED558CCDull;
                h ^= h >> 32;
            }
            if (n > 0) {
                quint64 w = 0;
                std::memcpy(&w, p, size_t(n) * 2);
                h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
                h ^= h >> 29;
            }
            return size_t(h);
        }
        static const quint64 SEED;
    };

    explicit TapeSource(const JsonTape &tape)
        : m_tape(tape)
    {}
    Value root() const { return Value{&m_tape, 0}; }

    static JsonTape::Type type(const Value &v) { return v.tape->at(v.index).type; }
    static bool isObject(const Value &v) { return type(v) == JsonTape::Type::Object; }
    static bool isArray(const Value &v) { return type(v) == JsonTape::Type::Array; }
    static bool isString(const Value &v) { return type(v) == JsonTape::Type::String; }
    static bool isBool(const Value &v)
    {
        return type(v) == JsonTape::Type::True || type(v) == JsonTape::Type::False;
    }
    // Any number, infinite ones included.
    static bool isNumber(const Value &v) { return type(v) == JsonTape::Type::Number; }
    static bool isFiniteNumber(const Value &v)
    {
        if (!isNumber(v))
            return false;
        return (v.tape->at(v.index).flags & JsonTape::Integer) || qIsFinite(number(v));
    }
    static double number(const Value &v) { return isNumber(v) ? v.tape->number(v.index) : 0; }
    static bool boolean(const Value &v) { return type(v) == JsonTape::Type::True; }

    static std::optional<Key> key(const Value &v)
    {
        if (!isString(v))
            return std::nullopt;
        return textOf(*v.tape, v.tape->at(v.index));
    }
    // The text of a string entry.
    static QStringView textOf(const JsonTape &tape, const JsonTape::Entry &e)
    {
        if (e.flags & JsonTape::Escaped) [[unlikely]]
            return QStringView(tape.decoded(e.start));
        return QStringView(tape.text() + e.start, qsizetype(e.extent));
    }
    // A string value as a string of its own, exactly as long as it needs to be.
    static QString string(const Value &v)
    {
        if (!isString(v))
            return {};
        const JsonTape::Entry &e = v.tape->at(v.index);
        if (e.flags & JsonTape::Escaped)
            return v.tape->decoded(e.start);
        return QString(reinterpret_cast<const QChar *>(v.tape->text() + e.start),
                       qsizetype(e.extent));
    }
    // For texts that many records repeat (colours, categories, member names): one shared
    // string each.
    QString sharedString(const Value &v)
    {
        const std::optional<Key> k = key(v);
        return k ? text(*k) : QString();
    }
    Json toJson(const Value &v);
    static qsizetype arraySize(const Value &v)
    {
        return isArray(v) ? qsizetype(v.tape->at(v.index).start) : 0;
    }

    template<typename F>
    static void forEachElement(const Value &v, F f)
    {
        if (!isArray(v))
            return;
        const JsonTape &tape = *v.tape;
        for (quint32 i = v.index + 1, end = tape.at(v.index).extent; i < end; i = tape.next(i))
            f(Value{&tape, i});
    }
    // Keys may repeat here; the reading code keeps the last value at the first place.
    template<typename F>
    static void forEachMember(const Value &v, F f)
    {
        if (!isObject(v))
            return;
        const JsonTape &tape = *v.tape;
        for (quint32 i = v.index + 1, end = tape.at(v.index).extent; i < end;) {
            const quint32 value = i + 1;
            const JsonTape::Entry &name = tape.at(i);
            f(Name{textOf(tape, name), name.name}, Value{&tape, value});
            i = tape.next(value);
        }
    }
    static bool keyIs(QStringView key, QStringView name) { return sameText(key, name); }
    static bool keyIs(const Name &key, QStringView name) { return sameText(key.text, name); }
    // Equality without a call into the library: member names and identifiers are short.
    static bool sameText(QStringView a, QStringView b)
    {
        return a.size() == b.size()
               && std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) == 0;
    }
    QString keyText(const Name &key) { return text(key.text); }

    // Short texts repeat: one shared QString each.
    QString text(QStringView s);

private:
    const JsonTape &m_tape;
    std::array<QString, 2048> m_cache;
};

} // namespace Kasumiba
