#pragma once

// Private to the model: the sources the format readers read from.

#include "app/model/json.h"
#include "app/model/jsonreader.h"
#include "app/model/jsontape_p.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace Kasumiba {

// Reading JSON through one small interface lets the plot rules run unchanged on a parsed tree
// and on the tape of a text, which is read without building one.
struct JsonTreeSource
{
    using Value = const Json *;
    // The text of a string value as a key, valid while the tree lives.
    using Key = QStringView;
    struct KeyHash
    {
        size_t operator()(QStringView key) const { return qHash(key); }
    };
    static std::optional<Key> key(Value v)
    {
        if (!v->isString())
            return std::nullopt;
        return QStringView(v->toString());
    }

    static bool isObject(Value v) { return v->isObject(); }
    static bool isArray(Value v) { return v->isArray(); }
    static bool isString(Value v) { return v->isString(); }
    static bool isBool(Value v) { return v->isBool(); }
    static bool isFiniteNumber(Value v) { return v->isFiniteNumber(); }
    // Any number, infinite ones included.
    static bool isNumber(Value v) { return v->isNumber(); }
    QString string(Value v) const { return v->toString(); }
    QString sharedString(Value v) const { return v->toString(); }
    static double number(Value v) { return v->toNumber(); }
    static bool boolean(Value v) { return v->toBool(); }
    static Json toJson(Value v) { return *v; }
    static qsizetype arraySize(Value v) { return qsizetype(v->toArray().size()); }

    template<typename F>
    void forEachElement(Value v, F f) const
    {
        for (const Json &item : v->toArray())
            f(&item);
    }
    // Keys come without repeats: the reader has merged them already.
    template<typename F>
    void forEachMember(Value v, F f) const
    {
        for (const JsonMember &m : v->toObject().members())
            f(QStringView(m.first), &m.second);
    }
    static bool keyIs(QStringView key, QStringView name) { return key == name; }
    // The tree has no numbers for its names: they compare by their text.
    template<size_t N>
    std::array<quint16, N> nameNumbers(const QStringView (&)[N]) const
    {
        return {};
    }
    static bool nameIs(QStringView key, quint16, QStringView name) { return key == name; }
    static bool sameText(QStringView key, QStringView text) { return key == text; }
    static QString keyText(QStringView key) { return key.toString(); }
};

// Reads `text` as JSON with the result of JavaScript's JSON.parse and calls `use(source,
// root)` on its tape. Answers false for text that is not JSON or nests deeper than
// `maxDepth`; `use` is then not called.
template<typename F>
bool withJsonSource(QStringView text, int maxDepth, F &&use)
{
    JsonTape tape;
    if (!tape.scan(text, maxDepth))
        return false;
    TapeSource source(tape);
    use(source, source.root());
    return true;
}

// The same for UTF-8 text, which must also be well-formed UTF-8 (a leading byte-order mark
// stays an error).
template<typename F>
bool withJsonSource(QByteArrayView utf8, int maxDepth, F &&use)
{
    Utf8JsonTape tape;
    if (!tape.scan(utf8.data(), utf8.size(), maxDepth))
        return false;
    Utf8TapeSource source(tape);
    use(source, source.root());
    return true;
}

} // namespace Kasumiba
