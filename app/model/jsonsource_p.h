#pragma once

// Private to the model: simdjson stays out of every header that other libraries see.

#include "app/model/json.h"
#include "app/model/jsonreader.h"

#include <QHash>
#include <QString>

#include <simdjson.h>

#include <optional>
#include <string_view>
#include <unordered_map>

namespace Kasumiba {

// Reading a JSON tree through one small interface lets the plot rules run unchanged on the
// tree of our own reader and on simdjson's document, which is read without building one.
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
    static QString keyText(QStringView key) { return key.toString(); }
};

// simdjson's document of a text; its strings become shared QStrings.
class SimdjsonSource
{
public:
    using Value = simdjson::dom::element;
    // A string value's UTF-8 bytes as a key, valid while the document lives.
    using Key = std::string_view;
    using KeyHash = std::hash<std::string_view>;
    static std::optional<Key> key(const Value &v)
    {
        std::string_view s;
        if (v.get_string().get(s) != simdjson::SUCCESS)
            return std::nullopt;
        return s;
    }

    static bool isObject(const Value &v) { return v.type() == simdjson::dom::element_type::OBJECT; }
    static bool isArray(const Value &v) { return v.type() == simdjson::dom::element_type::ARRAY; }
    static bool isString(const Value &v) { return v.type() == simdjson::dom::element_type::STRING; }
    static bool isBool(const Value &v) { return v.type() == simdjson::dom::element_type::BOOL; }
    static bool isNumber(const Value &v) { return v.is_number(); }
    static bool isFiniteNumber(const Value &v)
    {
        // simdjson refuses numbers beyond the double range, so every number here is finite.
        return v.is_number();
    }
    static double number(const Value &v)
    {
        double d = 0;
        if (v.get_double().get(d) != simdjson::SUCCESS)
            return 0;
        return d;
    }
    static bool boolean(const Value &v)
    {
        bool b = false;
        return v.get_bool().get(b) == simdjson::SUCCESS && b;
    }
    static qsizetype arraySize(const Value &v)
    {
        simdjson::dom::array a;
        return v.get_array().get(a) == simdjson::SUCCESS ? qsizetype(a.size()) : 0;
    }
    QString string(const Value &v)
    {
        std::string_view s;
        if (v.get_string().get(s) != simdjson::SUCCESS)
            return {};
        return text(s);
    }
    Json toJson(const Value &v);

    template<typename F>
    void forEachElement(const Value &v, F f)
    {
        simdjson::dom::array a;
        if (v.get_array().get(a) != simdjson::SUCCESS)
            return;
        for (const Value item : a)
            f(item);
    }
    // Keys may repeat here; the reading code keeps the last value at the first place. Keys
    // stay UTF-8 so that the system's own member names are matched without converting them.
    template<typename F>
    void forEachMember(const Value &v, F f)
    {
        simdjson::dom::object o;
        if (v.get_object().get(o) != simdjson::SUCCESS)
            return;
        for (const simdjson::dom::key_value_pair kv : o)
            f(kv.key, kv.value);
    }
    // `name` is one of the system's member names, all ASCII.
    static bool keyIs(std::string_view key, QStringView name)
    {
        if (key.size() != size_t(name.size()))
            return false;
        for (size_t i = 0; i < key.size(); ++i) {
            if (char16_t(uchar(key[i])) != name[qsizetype(i)].unicode())
                return false;
        }
        return true;
    }
    QString keyText(std::string_view key) { return text(key); }

    // Short texts repeat (member names, identifiers): one shared QString each.
    QString text(std::string_view utf8);

private:
    struct Slot
    {
        std::string_view bytes;
        QString text;
    };
    std::vector<Slot> m_cache = std::vector<Slot>(2048);
};

// Reads `text` as JSON with the result of JavaScript's JSON.parse and calls `use(source,
// root)`: on simdjson's document where simdjson reads the text, otherwise on the tree of our
// exact reader, which also decides what is not JSON (simdjson refuses numbers beyond the
// double range and lone surrogates that JSON.parse takes). Answers false for text that is not
// JSON or nests deeper than `maxDepth`; `use` is then not called.
template<typename F>
bool withJsonSource(QStringView text, int maxDepth, F &&use)
{
    // simdjson would read over a byte-order mark, which is no JSON.
    if (!text.isEmpty() && text.front() == u'\uFEFF')
        return false;
    QByteArray utf8 = text.toUtf8();
    utf8.reserve(utf8.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.allocate(size_t(utf8.size()), size_t(maxDepth)) == simdjson::SUCCESS
            && parser.parse(utf8.constData(), size_t(utf8.size()), false).get(root)
                   == simdjson::SUCCESS) {
            SimdjsonSource source;
            use(source, root);
            return true;
        }
    }
    utf8 = QByteArray();
    const std::optional<Json> tree = parseJson(text, maxDepth);
    if (!tree)
        return false;
    JsonTreeSource source;
    use(source, &*tree);
    return true;
}

} // namespace Kasumiba
