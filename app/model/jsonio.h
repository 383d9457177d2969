#pragma once

#include "app/model/json.h"

#include <QString>

#include <optional>

namespace Kasumiba {

// Deepest nesting of arrays and objects the reader accepts; deeper text counts as broken.
inline constexpr int JSON_MAX_DEPTH = 512;

// Reads JSON text with the rules of JavaScript's JSON.parse: every number is a double (too
// large exponents become infinite), a repeated key keeps its last value at its first place,
// escaped lone surrogates are kept. Answers nothing for text that is not valid JSON,
// including a leading byte-order mark and nesting beyond JSON_MAX_DEPTH.
std::optional<Json> parseJson(QStringView text);

// Writes JSON as JavaScript's JSON.stringify(value, null, indent) does; indent 0 is compact.
class JsonWriter
{
public:
    explicit JsonWriter(int indent = 2);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object.
    void key(QStringView name);

    void null();
    void boolean(bool b);
    void number(double d);
    void string(QStringView s);
    void value(const Json &json);

    // Convenience for "key, then value".
    template<typename T>
    void member(QStringView name, const T &v)
    {
        key(name);
        write(v);
    }

    void reserve(qsizetype chars) { m_out.reserve(chars); }
    QString take() { return std::move(m_out); }

private:
    void write(bool b) { boolean(b); }
    void write(double d) { number(d); }
    void write(int i) { number(i); }
    void write(const QString &s) { string(s); }
    void write(QStringView s) { string(s); }
    void write(const Json &j) { value(j); }

    void beforeValue();
    void newline();

    struct Level
    {
        bool isObject;
        bool empty;
    };
    QString m_out;
    int m_indent;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

// JavaScript's Number-to-String: the shortest text that reads back to the same double.
void appendJsNumber(QString &out, double d);
QString jsNumberText(double d);

// Writes one value completely: JSON.stringify(value, null, indent).
QString stringifyJson(const Json &value, int indent = 2);

} // namespace Kasumiba
