#pragma once

#include "app/automation/automationargs.h"
#include "app/automation/automationprotocol.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A target's methods are a table of bindings: a name and the function it calls, whose parameter
// types say how each argument is read. For instance
//
//     method(u"addCard", &WorkspaceStore::addCard),
//     method(u"updateCard", &WorkspaceStore::updateCard, OptionalLast{1}),
//     method(u"dismissNotice", [](WorkspaceStore &s, qint64 id) { ... }),
//
// The argument count and every argument's type are checked before the call; a type that is
// read from one JSON object specialises ObjectArg, any other specialises ArgReader.

namespace Kasumiba {

// What a call comes to before it is awaited: an answer at once, or a result later.
using Outcome = std::variant<AutomationAnswer, QCoro::Task<Json>>;

inline Outcome done(Json result = {})
{
    return AutomationAnswer::success(std::move(result));
}

inline QCoro::Task<Json> later(QCoro::Task<bool> task)
{
    co_return Json(co_await task);
}

inline QCoro::Task<Json> later(QCoro::Task<void> task)
{
    co_await task;
    co_return Json();
}

// Reads the argument at one position as a T; after a fault (kept in the args) any value will do.
template<typename T>
struct ArgReader;

template<>
struct ArgReader<QString>
{
    static QString read(AutomationArgs &args, qsizetype i) { return args.string(i); }
};
template<>
struct ArgReader<double>
{
    static double read(AutomationArgs &args, qsizetype i) { return args.number(i); }
};
template<>
struct ArgReader<qint64>
{
    static qint64 read(AutomationArgs &args, qsizetype i) { return args.integer(i); }
};
template<>
struct ArgReader<bool>
{
    static bool read(AutomationArgs &args, qsizetype i) { return args.boolean(i); }
};
template<>
struct ArgReader<Json>
{
    static Json read(AutomationArgs &args, qsizetype i) { return args.value(i); }
};

// Reads a T from the members of one object: `static std::optional<T> read(AutomationArgs &,
// const JsonObject &)`, none after a fault.
template<typename T>
struct ObjectArg;

template<typename T>
concept ReadFromObject = requires(AutomationArgs &args, const JsonObject &object)
{
    {
        ObjectArg<T>::read(args, object)
        } -> std::same_as<std::optional<T>>;
};

template<ReadFromObject T>
struct ArgReader<T>
{
    static T read(AutomationArgs &args, qsizetype i)
    {
        return ObjectArg<T>::read(args, args.object(i)).value_or(T{});
    }
};

// Null, or a T.
template<typename T>
struct ArgReader<std::optional<T>>
{
    static std::optional<T> read(AutomationArgs &args, qsizetype i)
    {
        if (args.has(i) && args.value(i).isNull())
            return std::nullopt;
        return ArgReader<T>::read(args, i);
    }
};

// How many of the last parameters a call may leave out, or give as null; they then take their
// type's empty value, as the store's own defaults do.
struct OptionalLast
{
    qsizetype count = 0;
};

template<typename Target>
struct Binding
{
    QStringView name;
    std::function<Outcome(Target &, AutomationArgs &)> call;
};

template<typename Target>
using Bindings = std::vector<Binding<Target>>;

namespace BindingDetail {

template<typename Lambda>
struct LambdaSignature;

template<typename C, typename R, typename T, typename... P>
struct LambdaSignature<R (C::*)(T &, P...) const>
{
    using Target = T;
    using Result = R;
    using Params = std::tuple<std::decay_t<P>...>;
};

// A lambda (Target &, arguments…), or a member function of the target.
template<typename F>
struct Signature : LambdaSignature<decltype(&F::operator())>
{};

template<typename R, typename T, typename... P>
struct Signature<R (T::*)(P...)>
{
    using Target = T;
    using Result = R;
    using Params = std::tuple<std::decay_t<P>...>;
};

template<typename R, typename T, typename... P>
struct Signature<R (T::*)(P...) const> : Signature<R (T::*)(P...)>
{};

template<typename R>
Outcome outcomeOf(R &&result)
{
    using T = std::decay_t<R>;
    if constexpr (std::is_same_v<T, Outcome> || std::is_same_v<T, AutomationAnswer>)
        return std::forward<R>(result);
    else if constexpr (std::is_same_v<T, QCoro::Task<bool>> || std::is_same_v<T, QCoro::Task<void>>)
        return later(std::forward<R>(result));
    else if constexpr (std::is_same_v<T, std::optional<QString>>)
        return done(result ? Json(*result) : Json());
    else
        return done(Json(std::forward<R>(result)));
}

template<typename T>
T readArg(AutomationArgs &args, qsizetype index, qsizetype required)
{
    if (index >= required && (!args.has(index) || args.value(index).isNull()))
        return T{};
    return ArgReader<T>::read(args, index);
}

template<typename Result, typename F, typename Target, typename... P, size_t... I>
Outcome invoke(const F &f, Target &target, AutomationArgs &args, qsizetype optional,
               std::tuple<P...> *, std::index_sequence<I...>)
{
    constexpr qsizetype total = sizeof...(P);
    const qsizetype required = total - optional;
    if (!args.count(required, total))
        return AutomationAnswer::failure(args.error());
    // Braced, so that the arguments are read in order and the first fault is the first one.
    std::tuple<P...> values{readArg<P>(args, qsizetype(I), required)...};
    if (args.failed())
        return AutomationAnswer::failure(args.error());
    if constexpr (std::is_void_v<Result>) {
        std::invoke(f, target, std::get<I>(std::move(values))...);
        return done();
    } else {
        return outcomeOf(std::invoke(f, target, std::get<I>(std::move(values))...));
    }
}

} // namespace BindingDetail

// Binds the name to a member function of the target, or to a lambda that takes the target first.
template<typename F>
auto method(QStringView name, F f, OptionalLast optional = {})
{
    using S = BindingDetail::Signature<F>;
    using Target = typename S::Target;
    using Params = typename S::Params;
    Q_ASSERT(optional.count >= 0 && optional.count <= qsizetype(std::tuple_size_v<Params>));
    return Binding<Target>{name, [f, optional](Target &target, AutomationArgs &args) {
                               return BindingDetail::invoke<typename S::Result>(
                                   f, target, args, optional.count, static_cast<Params *>(nullptr),
                                   std::make_index_sequence<std::tuple_size_v<Params>>());
                           }};
}

// Calls the method of that name on the target, which is null when it is not published.
template<typename Target>
Outcome callBinding(const Bindings<Target> &bindings, Target *target,
                    const AutomationRequest &request)
{
    using namespace Qt::StringLiterals;
    if (!target)
        return AutomationAnswer::failure(u"target "_s + request.target + u" is not published"_s);
    for (const Binding<Target> &binding : bindings) {
        if (binding.name == request.method) {
            AutomationArgs args(request.method, request.args);
            return binding.call(*target, args);
        }
    }
    return AutomationAnswer::failure(u"unknown method "_s + request.target + u'.' + request.method);
}

} // namespace Kasumiba
