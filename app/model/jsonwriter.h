#pragma once

#include "app/model/json.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Kasumiba {

// Growing UTF-16 text with inlined appends: the writer's hot path.
class TextBuffer
{
public:
    void reserve(qsizetype n)
    {
        if (n > m_text.size())
            grow(n - m_len);
    }
    void append(char16_t c)
    {
        if (m_len == m_text.size())
            grow(1);
        m_data[m_len++] = c;
    }
    void append(const char16_t *s, qsizetype n)
    {
        // An empty piece may come without storage, and a fresh buffer has none yet.
        if (n <= 0)
            return;
        if (m_len + n > m_text.size())
            grow(n);
        std::memcpy(m_data + m_len, s, size_t(n) * sizeof(char16_t));
        m_len += n;
    }
    void append(QStringView s) { append(reinterpret_cast<const char16_t *>(s.utf16()), s.size()); }
    // A line feed and `indent` spaces. The spaces go in eight at a time, possibly a few more
    // than asked for, which the next text writes over.
    void appendLine(qsizetype indent)
    {
        if (m_len + indent + 9 > m_text.size())
            grow(indent + 9);
        char16_t *out = m_data + m_len;
        *out++ = u'\n';
        static constexpr char16_t spaces[8] = {u' ', u' ', u' ', u' ', u' ', u' ', u' ', u' '};
        for (qsizetype i = 0; i < indent; i += 8)
            std::memcpy(out + i, spaces, sizeof spaces);
        m_len += indent + 1;
    }
    // The text between quotation marks, as it is.
    void appendQuoted(QStringView s)
    {
        const qsizetype n = s.size();
        if (m_len + n + 2 > m_text.size())
            grow(n + 2);
        m_data[m_len] = u'"';
        if (n > 0)
            std::memcpy(m_data + m_len + 1, s.utf16(), size_t(n) * sizeof(char16_t));
        m_data[m_len + n + 1] = u'"';
        m_len += n + 2;
    }
    void appendLatin1(const char *s, qsizetype n)
    {
        if (m_len + n > m_text.size())
            grow(n);
        for (qsizetype i = 0; i < n; ++i)
            m_data[m_len + i] = char16_t(uchar(s[i]));
        m_len += n;
    }
    qsizetype size() const { return m_len; }
    QString take()
    {
        m_text.truncate(m_len);
        m_len = 0;
        m_data = nullptr;
        return std::move(m_text);
    }

private:
    void grow(qsizetype extra)
    {
        m_text.resize(std::max(m_len + extra, m_text.size() * 2 + 256));
        m_data = reinterpret_cast<char16_t *>(m_text.data());
    }

    QString m_text;
    char16_t *m_data = nullptr;
    qsizetype m_len = 0;
};

// Writes JSON as JavaScript's JSON.stringify(value, null, indent) does; indent 0 is compact.
class JsonWriter
{
public:
    explicit JsonWriter(int indent = 2);

    void beginObject() { open(u'{'); }
    void endObject() { close(u'}'); }
    void beginArray() { open(u'['); }
    void endArray() { close(u']'); }
    // The name of the next member of the open object.
    void key(QStringView name);
    // The same for a name known to need no escapes (the system's own member names).
    void plainKey(QStringView name);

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
    QString take() { return m_out.take(); }

private:
    void write(bool b) { boolean(b); }
    void write(double d) { number(d); }
    void write(int i) { number(i); }
    void write(const QString &s) { string(s); }
    void write(QStringView s) { string(s); }
    void write(const Json &j) { value(j); }

    void beforeValue();
    void newline();
    void open(char16_t bracket);
    void close(char16_t bracket);

    TextBuffer m_out;
    int m_indent;
    std::vector<char> m_levels; // per open container: nothing written into it yet
    bool m_afterKey = false;
};

// JavaScript's Number-to-String: the shortest text that reads back to the same double.
void appendJsNumber(QString &out, double d);
void appendJsNumber(TextBuffer &out, double d);
QString jsNumberText(double d);

// Writes one value completely: JSON.stringify(value, null, indent).
QString stringifyJson(const Json &value, int indent = 2);

} // namespace Kasumiba
