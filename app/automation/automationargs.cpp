/*
 * Checks and converts the arguments of one automation call, by position with AutomationArgs and by
 * member name with AutomationFields. A fault goes to `fail`, where the first message stays, and
 * the positional readers answer empty values from then on. AutomationFields reports into the same
 * AutomationArgs, so one `failed` check covers both. It also notes which keys were asked for, so
 * `finish` must come after the last read, or members not yet read count as unknown.
 */
#include "app/automation/automationargs.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

// Only a reference to the array is kept, so the array must outlive this object and the pointers
// and references that `at`, `object` and `value` hand out.
AutomationArgs::AutomationArgs(QString method, const JsonArray &args)
    : m_method(std::move(method))
    , m_args(args)
{}

bool AutomationArgs::count(qsizetype min, qsizetype max)
{
    if (failed())
        return false;
    if (size() >= min && size() <= max)
        return true;
    const QString wanted = min == max ? QString::number(min)
                                      : QString::number(min) + u" to "_s + QString::number(max);
    fail(m_method + u" takes "_s + wanted + u" argument(s), got "_s + QString::number(size()));
    return false;
}

// Gives a pointer into the caller's array, or null with a fault recorded. Messages count from one:
// a missing index 0 is reported as argument 1.
const Json *AutomationArgs::at(qsizetype index, Json::Type type, QStringView typeName)
{
    if (failed())
        return nullptr;
    if (!has(index)) {
        fail(m_method + u": argument "_s + QString::number(index + 1) + u" is missing"_s);
        return nullptr;
    }
    const Json &value = m_args[size_t(index)];
    if (value.type() != type) {
        fail(m_method + u": argument "_s + QString::number(index + 1) + u" must be "_s + typeName);
        return nullptr;
    }
    return &value;
}

QString AutomationArgs::string(qsizetype index)
{
    const Json *value = at(index, Json::Type::String, u"a string");
    return value ? value->toString() : QString();
}

double AutomationArgs::number(qsizetype index)
{
    const Json *value = at(index, Json::Type::Number, u"a number");
    if (!value)
        return 0;
    // `at` checks only the type, so finiteness needs its own test; `integer` relies on it for its
    // floor and limit checks.
    if (!value->isFiniteNumber()) {
        fail(m_method + u": argument "_s + QString::number(index + 1) + u" must be finite"_s);
        return 0;
    }
    return value->toNumber();
}

qint64 AutomationArgs::integer(qsizetype index)
{
    const double d = number(index);
    constexpr double LIMIT = 9007199254740992.0; // 2^53: every whole double below is exact
    if (failed())
        return 0;
    // 2.5 fails the floor test and 2^53 + 2 fails the limit, while ±2^53 itself passes. Within the
    // limit the cast to qint64 cannot overflow.
    if (d != std::floor(d) || std::abs(d) > LIMIT) {
        fail(m_method + u": argument "_s + QString::number(index + 1)
             + u" must be a whole number"_s);
        return 0;
    }
    return qint64(d);
}

bool AutomationArgs::boolean(qsizetype index)
{
    const Json *value = at(index, Json::Type::Bool, u"a boolean");
    return value && value->toBool();
}

const JsonObject &AutomationArgs::object(qsizetype index)
{
    // Static, so that the reference returned after a fault stays valid.
    static const JsonObject EMPTY;
    const Json *value = at(index, Json::Type::Object, u"an object");
    return value ? value->toObject() : EMPTY;
}

const Json &AutomationArgs::value(qsizetype index)
{
    static const Json NONE;
    if (failed())
        return NONE;
    if (!has(index)) {
        fail(m_method + u": argument "_s + QString::number(index + 1) + u" is missing"_s);
        return NONE;
    }
    return m_args[size_t(index)];
}

void AutomationArgs::fail(const QString &message)
{
    if (!m_error)
        m_error = message;
}

AutomationFields::AutomationFields(AutomationArgs &args, const JsonObject &object)
    : m_args(args)
    , m_object(object)
{}

const Json *AutomationFields::take(QStringView key)
{
    m_read.insert(key.toString());
    return m_object.find(key);
}

std::optional<QString> AutomationFields::string(QStringView key)
{
    const Json *value = take(key);
    if (!value)
        return std::nullopt;
    if (value->isString())
        return value->toString();
    wrong(key, u"a string");
    return std::nullopt;
}

std::optional<double> AutomationFields::number(QStringView key)
{
    const Json *value = take(key);
    if (!value)
        return std::nullopt;
    if (value->isFiniteNumber())
        return value->toNumber();
    wrong(key, u"a finite number");
    return std::nullopt;
}

std::optional<bool> AutomationFields::boolean(QStringView key)
{
    const Json *value = take(key);
    if (!value)
        return std::nullopt;
    if (value->isBool())
        return value->toBool();
    wrong(key, u"a boolean");
    return std::nullopt;
}

std::optional<std::optional<double>> AutomationFields::nullableNumber(QStringView key)
{
    // An absent member gives an outer none, null gives a present value with an empty inner one,
    // and 5 gives 5. Null is taken here because it never reaches `number`, and `finish` would
    // otherwise call the member unknown.
    const Json *value = m_object.find(key);
    if (value && value->isNull()) {
        take(key);
        return std::optional<double>();
    }
    const std::optional<double> n = number(key);
    if (!n)
        return std::nullopt;
    return std::optional<double>(*n);
}

std::optional<QList<QString>> AutomationFields::strings(QStringView key)
{
    const Json *value = take(key);
    if (!value)
        return std::nullopt;
    QList<QString> list;
    if (value->isArray()) {
        // Stops at the first item that is no string, and the size check below notices the short
        // list: ["a", 3, "b"] collects one of three and is refused. An empty array passes and
        // gives an empty list, not none.
        for (const Json &item : value->toArray()) {
            if (!item.isString())
                break;
            list.append(item.toString());
        }
        if (list.size() == qsizetype(value->toArray().size()))
            return list;
    }
    wrong(key, u"an array of strings");
    return std::nullopt;
}

QString AutomationFields::required(QStringView key)
{
    // `string` treats an absent member as optional and records nothing, so the absence is recorded
    // here; a wrong type is left to `string`.
    if (!m_object.contains(key))
        m_args.fail(m_args.method() + u": member "_s + key + u" is missing"_s);
    return string(key).value_or(QString());
}

bool AutomationFields::finish()
{
    for (const JsonMember &member : m_object.members()) {
        if (!m_read.contains(member.first))
            m_args.fail(m_args.method() + u": unknown member "_s + member.first);
    }
    return !m_args.failed();
}

void AutomationFields::wrong(QStringView key, QStringView type)
{
    m_args.fail(m_args.method() + u": member "_s + key + u" must be "_s + type);
}

} // namespace Kasumiba
