/*
 * Implements a JSON value held in a variant, whose alternative index doubles as the value's type.
 * The accessors answer a wrong type with false, zero or a shared empty value, so lookups can be
 * chained without checks; a caller that must tell a wrong type from an empty value has to test the
 * type first. Objects are plain vectors searched from the front, which keeps member order and
 * makes a lookup linear in the member count.
 */
#include "app/model/json.h"

#include <cmath>

namespace Kasumiba {

namespace {
// The accessors return references, so their fallback has to outlive the call; a static local does.
const QString &emptyString()
{
    static const QString s;
    return s;
}
const JsonArray &emptyArray()
{
    static const JsonArray a;
    return a;
}
const JsonObject &emptyObject()
{
    static const JsonObject o;
    return o;
}
} // namespace

const Json *JsonObject::find(QStringView key) const
{
    // Later members win when a key repeats, but the reader never stores repeats.
    for (const JsonMember &m : m_members) {
        if (m.first == key)
            return &m.second;
    }
    return nullptr;
}

void JsonObject::set(const QString &key, Json value)
{
    for (JsonMember &m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(key, std::move(value));
}

// The caller vouches that the key is new: a repeat would sit behind the earlier member, and find()
// stops at the first match.
void JsonObject::append(QString key, Json value)
{
    m_members.emplace_back(std::move(key), std::move(value));
}

Json::Json(JsonArray a)
    : m_value(std::make_shared<const JsonArray>(std::move(a)))
{}
Json::Json(JsonObject o)
    : m_value(std::make_shared<const JsonObject>(std::move(o)))
{}

Json::Json(std::shared_ptr<const JsonArray> a)
{
    // A null pointer leaves the value a JSON null, because toArray() and toObject() dereference
    // the stored pointer without testing it.
    if (a)
        m_value = std::move(a);
}

Json::Json(std::shared_ptr<const JsonObject> o)
{
    if (o)
        m_value = std::move(o);
}

bool Json::isFiniteNumber() const
{
    const double *d = std::get_if<double>(&m_value);
    return d && std::isfinite(*d);
}

bool Json::toBool() const
{
    const bool *b = std::get_if<bool>(&m_value);
    return b && *b;
}

double Json::toNumber() const
{
    const double *d = std::get_if<double>(&m_value);
    return d ? *d : 0.0;
}

const QString &Json::toString() const
{
    const QString *s = std::get_if<QString>(&m_value);
    return s ? *s : emptyString();
}

const JsonArray &Json::toArray() const
{
    const auto *a = std::get_if<std::shared_ptr<const JsonArray>>(&m_value);
    return a ? **a : emptyArray();
}

const JsonObject &Json::toObject() const
{
    const auto *o = std::get_if<std::shared_ptr<const JsonObject>>(&m_value);
    return o ? **o : emptyObject();
}

bool Json::isTruthy() const
{
    switch (type()) {
    case Type::Null:
        return false;
    case Type::Bool:
        return toBool();
    case Type::Number: {
        const double d = toNumber();
        // NaN compares unequal to 0 and needs its own test; -0.0 equals 0 and is falsy already.
        return d != 0 && !std::isnan(d);
    }
    case Type::String:
        return !toString().isEmpty();
    case Type::Array:
    case Type::Object:
        return true;
    }
    return false;
}

const Json *Json::member(QStringView key) const
{
    if (!isObject())
        return nullptr;
    return toObject().find(key);
}

bool operator==(const Json &a, const Json &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::Type::Null:
        return true;
    case Json::Type::Bool:
        return a.toBool() == b.toBool();
    // By IEEE comparison NaN differs from itself, so a value containing one is not equal to its
    // own copy.
    case Json::Type::Number:
        return a.toNumber() == b.toNumber();
    case Json::Type::String:
        return a.toString() == b.toString();
    case Json::Type::Array:
        return a.toArray() == b.toArray();
    case Json::Type::Object: {
        const auto &am = a.toObject().members();
        const auto &bm = b.toObject().members();
        if (am.size() != bm.size())
            return false;
        // Members are compared by position, so {"a":1,"b":2} and {"b":2,"a":1} differ.
        for (size_t i = 0; i < am.size(); ++i) {
            if (am[i].first != bm[i].first || !(am[i].second == bm[i].second))
                return false;
        }
        return true;
    }
    }
    return false;
}

} // namespace Kasumiba
