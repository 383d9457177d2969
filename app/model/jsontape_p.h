#pragma once

// Private to the model: the reading side of the plot, backup and session formats.

#include "app/model/json.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Kasumiba {

// A JSON text checked and indexed in one pass, without copying it: one entry per value (and
// per member name), in document order, each pointing at its characters in the text. The text
// is UTF-16 (Unit char16_t) or UTF-8 (Unit char), read in place either way. The rules are
// those of JavaScript's JSON.parse; UTF-8 text must also be well-formed UTF-8.
template<typename Unit>
class BasicJsonTape
{
public:
    static constexpr bool UTF8 = std::is_same_v<Unit, char>;
    // A string's text as the readers compare it: UTF-16 units, or UTF-8 bytes in which an
    // escaped lone surrogate has the three-byte form that well-formed UTF-8 never holds.
    using View = std::conditional_t<UTF8, std::string_view, QStringView>;

    enum class Type : quint8 { Null, False, True, Number, String, Array, Object };
    enum Flag : quint8 {
        // A string that has a decoded form of its own: `start` indexes it in decoded(). In
        // UTF-16 text these are the strings with escapes; in UTF-8 text also those with other
        // than ASCII characters, which are decoded as they are checked.
        Decoded = 1,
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

    // A decoded string: its text, and for UTF-8 text where its compared form is: in the text
    // (`start`, `length`) when `own` is empty, else `own` (a string with escapes).
    struct DecodedString
    {
        QString text;
        quint32 start = 0;
        quint32 length = 0;
        std::string own;
    };

    // False when `text` is not JSON, nests deeper than `maxDepth`, or is too long to index.
    bool scan(const Unit *text, qsizetype size, int maxDepth);
    bool scan(View text, int maxDepth)
    {
        return scan(reinterpret_cast<const Unit *>(text.data()), qsizetype(text.size()), maxDepth);
    }

    const Entry &at(quint32 i) const { return m_entries[i]; }
    // The entry after a value and everything in it.
    quint32 next(quint32 i) const
    {
        const Entry &e = m_entries[i];
        return (e.type == Type::Array || e.type == Type::Object) ? e.extent : i + 1;
    }
    const Unit *text() const { return m_text; }
    const DecodedString &decoded(quint32 i) const { return m_decoded[i]; }

    // The compared form of a string entry.
    View view(const Entry &e) const
    {
        if (e.flags & Decoded) [[unlikely]] {
            const DecodedString &d = m_decoded[e.start];
            if constexpr (UTF8) {
                if (!d.own.empty())
                    return View(d.own);
                return View(m_text + d.start, d.length);
            } else {
                return QStringView(d.text);
            }
        }
        return View(m_text + e.start, e.extent);
    }
    // A string entry as a string of its own, exactly as long as it needs to be.
    QString string(const Entry &e) const
    {
        if (e.flags & Decoded)
            return m_decoded[e.start].text;
        if constexpr (UTF8)
            return QString::fromLatin1(m_text + e.start, qsizetype(e.extent));
        else
            return QString(reinterpret_cast<const QChar *>(m_text + e.start), qsizetype(e.extent));
    }

    // A number's value; too large exponents give infinities, too small ones zero.
    double number(quint32 i) const;

    // The number of a member name of the text, or 0 when it is none or was not numbered.
    quint16 nameNumber(QStringView name) const;

private:
    bool scanString(const Unit *&p);
    bool scanDecodedString(const Unit *&p, const Unit *start);
    bool scanNumber(const Unit *&p);
    void numberName(Entry &key);
    void numberNewName(Entry &key, size_t slot);

    // Member names by their characters: short names without escapes are numbered as they are
    // met. Each slot keeps its own copy of the characters, close at hand.
    static constexpr quint32 MAX_NAME_LENGTH = 28;
    struct NameSlot
    {
        quint16 length = 0;
        quint16 number = 0;
        Unit chars[MAX_NAME_LENGTH];
    };
    static constexpr size_t NAME_SLOTS = 1024;
    static constexpr quint16 MAX_NAMES = NAME_SLOTS / 2;
    static size_t nameHash(const Unit *p, quint32 n)
    {
        using U = std::make_unsigned_t<Unit>;
        return size_t(n) * 97 + size_t(U(p[0])) * 31 + U(p[n - 1]) + (size_t(U(p[n / 2])) << 3);
    }
    std::vector<NameSlot> m_names;
    quint16 m_nameCount = 0;

    const Unit *m_text = nullptr;
    const Unit *m_end = nullptr;
    std::vector<Entry> m_entries;
    std::vector<DecodedString> m_decoded;
};

using JsonTape = BasicJsonTape<char16_t>;
using Utf8JsonTape = BasicJsonTape<char>;

// Whether two compared forms are equal, and whether one equals a name of the program (given
// as UTF-16). Equality without a call into the library: member names and identifiers are
// short.
inline bool sameTextOf(QStringView a, QStringView b)
{
    // Empty views may have no characters at all.
    return a.size() == b.size()
           && (a.empty()
               || std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) == 0);
}
inline bool sameTextOf(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
bool sameTextOf(std::string_view a, QStringView name);

// A quick multiply-and-fold over eight bytes at a time, seeded once per run so that no file
// can be made to collide on purpose.
extern const quint64 TEXT_HASH_SEED;
inline size_t hashTextBytes(const void *data, size_t n)
{
    quint64 h = TEXT_HASH_SEED ^ (quint64(n) * 0x9E3779B97F4A7C15ull);
    const char *p = static_cast<const char *>(data);
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    return size_t(h);
}

// Reads a tape through the interface that the format readers share with JsonTreeSource.
template<typename Unit>
class BasicTapeSource
{
public:
    using Tape = BasicJsonTape<Unit>;
    struct Value
    {
        const Tape *tape;
        quint32 index;
    };
    // A string value's compared form as a key, valid while the tape and its text live.
    using Key = typename Tape::View;
    // A member's name: its text and its number on the tape.
    struct Name
    {
        Key text;
        quint16 number;
        const typename Tape::Entry *entry;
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
        return key.number ? key.number == number : sameTextOf(key.text, name);
    }
    struct KeyHash
    {
        size_t operator()(Key key) const
        {
            return hashTextBytes(key.data(), key.size() * sizeof(Unit));
        }
    };

    explicit BasicTapeSource(const Tape &tape)
        : m_tape(tape)
    {}
    Value root() const { return Value{&m_tape, 0}; }

    static typename Tape::Type type(const Value &v) { return v.tape->at(v.index).type; }
    static bool isObject(const Value &v) { return type(v) == Tape::Type::Object; }
    static bool isArray(const Value &v) { return type(v) == Tape::Type::Array; }
    static bool isString(const Value &v) { return type(v) == Tape::Type::String; }
    static bool isBool(const Value &v)
    {
        return type(v) == Tape::Type::True || type(v) == Tape::Type::False;
    }
    // Any number, infinite ones included.
    static bool isNumber(const Value &v) { return type(v) == Tape::Type::Number; }
    static bool isFiniteNumber(const Value &v)
    {
        if (!isNumber(v))
            return false;
        return (v.tape->at(v.index).flags & Tape::Integer) || qIsFinite(number(v));
    }
    static double number(const Value &v) { return isNumber(v) ? v.tape->number(v.index) : 0; }
    static bool boolean(const Value &v) { return type(v) == Tape::Type::True; }

    static std::optional<Key> key(const Value &v)
    {
        if (!isString(v))
            return std::nullopt;
        return v.tape->view(v.tape->at(v.index));
    }
    // A string value as a string of its own, exactly as long as it needs to be.
    static QString string(const Value &v)
    {
        if (!isString(v))
            return {};
        return v.tape->string(v.tape->at(v.index));
    }
    // For texts that many records repeat (colours, categories, member names): one shared
    // string each.
    QString sharedString(const Value &v)
    {
        if (!isString(v))
            return {};
        return text(v.tape->at(v.index));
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
        const Tape &tape = *v.tape;
        for (quint32 i = v.index + 1, end = tape.at(v.index).extent; i < end; i = tape.next(i))
            f(Value{&tape, i});
    }
    // Keys may repeat here; the reading code keeps the last value at the first place.
    template<typename F>
    static void forEachMember(const Value &v, F f)
    {
        if (!isObject(v))
            return;
        const Tape &tape = *v.tape;
        for (quint32 i = v.index + 1, end = tape.at(v.index).extent; i < end;) {
            const quint32 value = i + 1;
            const typename Tape::Entry &name = tape.at(i);
            f(Name{tape.view(name), name.name, &name}, Value{&tape, value});
            i = tape.next(value);
        }
    }
    static bool keyIs(Key key, QStringView name) { return sameTextOf(key, name); }
    static bool keyIs(const Name &key, QStringView name) { return sameTextOf(key.text, name); }
    static bool sameText(Key a, Key b) { return sameTextOf(a, b); }
    QString keyText(const Name &key) { return text(*key.entry); }

private:
    // Short texts repeat: one shared QString each.
    QString text(const typename Tape::Entry &e);

    const Tape &m_tape;
    std::array<QString, 2048> m_cache;
};

using TapeSource = BasicTapeSource<char16_t>;
using Utf8TapeSource = BasicTapeSource<char>;

} // namespace Kasumiba
