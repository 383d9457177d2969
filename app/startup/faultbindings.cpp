/*
 * Gives automation drivers two calls on a PreviewPlatform: get, which reads its faults, and set,
 * which changes them. The object passed to set is first read into a FaultChanges, where an absent
 * member stays empty, and just the members present are then written into p.faults(). Both calls
 * answer with the faults as they stand afterwards, so a driver sees the outcome of a partial
 * change.
 */
#include "app/startup/automationtargets.h"

#include "app/platform/previewplatform.h"
#include "app/startup/automationbinding.h"
#include "app/startup/automationstate.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// {"failNextWrite": true, "nextReadDelayMs": 2000}, either member optional.
struct FaultChanges
{
    std::optional<bool> failNextWrite;
    std::optional<qint64> nextReadDelayMs;
};

} // namespace

template<>
struct ObjectArg<FaultChanges>
{
    static std::optional<FaultChanges> read(AutomationArgs &args, const JsonObject &object)
    {
        AutomationFields fields(args, object);
        const std::optional<bool> fail = fields.boolean(u"failNextWrite");
        // Read as a double, so whole numbers have to be checked by hand: 1500.5 differs from its
        // floor, 1500, and is refused, while 2000 passes and is converted to qint64 below.
        const std::optional<double> delay = fields.number(u"nextReadDelayMs");
        if (!fields.finish())
            return std::nullopt;
        // A day is far beyond any test; the bound keeps the timer arithmetic sane.
        if (delay && (*delay != std::floor(*delay) || *delay < 0 || *delay > 86'400'000)) {
            args.fail(args.method()
                      + u": nextReadDelayMs must be whole milliseconds, 0 to 86400000"_s);
            return std::nullopt;
        }
        FaultChanges changes;
        changes.failNextWrite = fail;
        if (delay)
            changes.nextReadDelayMs = qint64(*delay);
        return changes;
    }
};

const Bindings<PreviewPlatform> &previewFaultBindings()
{
    using P = PreviewPlatform;
    static const Bindings<PreviewPlatform> bindings = {
        method(u"get", [](P &p) { return faultsJson(p.faults()); }),
        method(u"set",
               [](P &p, const FaultChanges &changes) {
                   // Tests for presence, not truth: an explicit false is written too, and switches
                   // the fault off.
                   if (changes.failNextWrite)
                       p.faults().failNextWrite = *changes.failNextWrite;
                   if (changes.nextReadDelayMs)
                       p.faults().nextReadDelayMs = *changes.nextReadDelayMs;
                   return faultsJson(p.faults());
               }),
    };
    return bindings;
}

} // namespace Kasumiba
