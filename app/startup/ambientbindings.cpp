#include "app/startup/automationtargets.h"

#include "app/board/sky/ambientbackground.h"
#include "app/platform/automation.h"
#include "app/startup/automationbinding.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

// What the sky publishes for QA tools: the applied hour with three decimals (null before the
// first) and the names of the holds.
Json ambientState(const AmbientBackground &sky)
{
    JsonObject state;
    const QString hour = sky.publishedHour();
    state.append(u"hour"_s, hour.isEmpty() ? Json() : Json(hour));
    state.append(u"holds"_s, sky.publishedHolds());
    const std::optional<double> pinned = sky.clock().pinned();
    state.append(u"pinned"_s, pinned ? Json(*pinned) : Json());
    return state;
}

} // namespace

const Bindings<AmbientBackground> &ambientBindings()
{
    static const Bindings<AmbientBackground> bindings = {
        method(u"pin",
               [](AmbientBackground &sky, std::optional<double> hour) {
                   sky.pin(hour);
                   return ambientState(sky);
               }),
        method(u"state", [](AmbientBackground &sky) { return ambientState(sky); }),
    };
    return bindings;
}

AmbientBackground *publishedAmbient()
{
    QWidget *window = Automation::instance().window();
    return window ? window->findChild<AmbientBackground *>() : nullptr;
}

} // namespace Kasumiba
