#pragma once

#include "app/model/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace Kasumiba {

// Reads the arguments of one call by position; the first fault is kept as the error, and the
// readers answer empty values after it, so a call reads all it needs and then checks `failed`.
class AutomationArgs
{
public:
    AutomationArgs(QString method, const JsonArray &args);

    // False (and an error) unless the call has between min and max arguments.
    bool count(qsizetype min, qsizetype max);
    bool count(qsizetype exactly) { return count(exactly, exactly); }
    qsizetype size() const { return qsizetype(m_args.size()); }
    bool has(qsizetype index) const { return index < size(); }

    QString string(qsizetype index);
    double number(qsizetype index);  // finite numbers only
    qint64 integer(qsizetype index); // whole numbers within ±2^53
    bool boolean(qsizetype index);
    const JsonObject &object(qsizetype index);
    const Json &value(qsizetype index);

    void fail(const QString &message);
    bool failed() const { return m_error.has_value(); }
    const QString &error() const { return *m_error; }
    const QString &method() const { return m_method; }

private:
    const Json *at(qsizetype index, Json::Type type, QStringView typeName);

    QString m_method;
    const JsonArray &m_args;
    std::optional<QString> m_error;
};

// The names by which a driver spells the values of an enum, in both directions.
template<typename Enum, size_t N>
using EnumNames = std::pair<QStringView, Enum>[N];

template<typename Enum, size_t N>
std::optional<Enum> enumFromName(const EnumNames<Enum, N> &names, QStringView name)
{
    for (const auto &[text, value] : names) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

template<typename Enum, size_t N>
QString nameOfEnum(const EnumNames<Enum, N> &names, Enum value)
{
    for (const auto &[text, entry] : names) {
        if (entry == value)
            return text.toString();
    }
    return {};
}

// Reads the members of one object argument; faults go to the call's arguments. A member of the
// wrong type, or one that nothing read, is an error of the call.
class AutomationFields
{
public:
    AutomationFields(AutomationArgs &args, const JsonObject &object);

    // Marks the member as read; null when it is not there.
    const Json *take(QStringView key);
    std::optional<QString> string(QStringView key);
    std::optional<double> number(QStringView key); // finite numbers only
    std::optional<bool> boolean(QStringView key);
    // Present and null gives an inner none.
    std::optional<std::optional<double>> nullableNumber(QStringView key);
    std::optional<QList<QString>> strings(QStringView key);
    // A string member that must be there.
    QString required(QStringView key);
    // A required member that must be one of the names.
    template<typename Enum, size_t N>
    std::optional<Enum> named(QStringView key, const EnumNames<Enum, N> &names)
    {
        using namespace Qt::StringLiterals;
        const QString name = required(key);
        if (m_args.failed())
            return std::nullopt;
        const std::optional<Enum> value = enumFromName(names, name);
        if (!value)
            m_args.fail(m_args.method() + u": unknown "_s + key + u' ' + name);
        return value;
    }
    // False when the call has failed, also for a member that nothing read.
    bool finish();

private:
    void wrong(QStringView key, QStringView type);

    AutomationArgs &m_args;
    const JsonObject &m_object;
    QSet<QString> m_read;
};

} // namespace Kasumiba
