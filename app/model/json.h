#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace Kasumiba {

class Json;
using JsonArray = std::vector<Json>;
using JsonMember = std::pair<QString, Json>;
class JsonObject;

// An immutable JSON value: null, boolean, number (always a double, as in JavaScript), string,
// array or ordered object. Containers are shared, so copying a value is cheap.
class Json
{
public:
    enum class Type : quint8 { Null, Bool, Number, String, Array, Object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b)
        : m_value(b)
    {}
    Json(double d)
        : m_value(d)
    {}
    Json(int i)
        : m_value(double(i))
    {}
    Json(qint64 i)
        : m_value(double(i))
    {}
    Json(QString s)
        : m_value(std::move(s))
    {}
    Json(const char16_t *s)
        : m_value(QString::fromUtf16(s))
    {}
    Json(JsonArray a);
    Json(JsonObject o);
    Json(std::shared_ptr<const JsonArray> a);
    Json(std::shared_ptr<const JsonObject> o);

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    // A number that is neither infinite nor NaN: what the plot rules call "a number".
    bool isFiniteNumber() const;
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Each accessor answers the type's empty value when the value is of another type.
    bool toBool() const;
    double toNumber() const;
    const QString &toString() const;
    const JsonArray &toArray() const;
    const JsonObject &toObject() const;

    // JavaScript truthiness: null, false, 0, NaN and "" are falsy.
    bool isTruthy() const;

    // The member of an object, or null when this is no object or has no such member.
    const Json *member(QStringView key) const;

    // Structural equality, for tests and comparisons of content (never for change detection).
    friend bool operator==(const Json &a, const Json &b);

private:
    std::variant<std::monostate, bool, double, QString, std::shared_ptr<const JsonArray>,
                 std::shared_ptr<const JsonObject>>
        m_value;
};

// An ordered JSON object: members keep the order in which they were first read.
class JsonObject
{
public:
    JsonObject() = default;
    // Takes members whose keys are known to be distinct.
    explicit JsonObject(std::vector<JsonMember> members)
        : m_members(std::move(members))
    {}

    const std::vector<JsonMember> &members() const { return m_members; }
    qsizetype size() const { return qsizetype(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }

    // Null when absent; a JSON null is a present member.
    const Json *find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }

    // Sets a member: a key that is already there keeps its place.
    void set(const QString &key, Json value);
    // Appends without looking for an earlier member of that name.
    void append(QString key, Json value);

private:
    std::vector<JsonMember> m_members;
};

} // namespace Kasumiba
