#include "app/startup/automationtargets.h"

#include "app/platform/automation.h"

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

struct Target
{
    QStringView name;
    Outcome (*call)(const TestHandle &handle, const AutomationRequest &request);
};

// The members of the test handle; a new member joins here with its table of bindings.
const Target TARGETS[] = {
    {u"store",
     [](const TestHandle &h, const AutomationRequest &r) {
         return callBinding(storeBindings(), h.store, r);
     }},
    {u"ui",
     [](const TestHandle &h, const AutomationRequest &r) {
         return callBinding(uiBindings(), h.ui, r);
     }},
    {u"previewFaults",
     [](const TestHandle &h, const AutomationRequest &r) {
         return callBinding(previewFaultBindings(), h.preview, r);
     }},
    // The sky lives in the frame, which comes after the handle is published.
    {u"ambient",
     [](const TestHandle &, const AutomationRequest &r) {
         return callBinding(ambientBindings(), publishedAmbient(), r);
     }},
};

} // namespace

Outcome callTarget(const AutomationRequest &request)
{
    const std::optional<TestHandle> &handle = Automation::instance().testHandle();
    if (!handle)
        return AutomationAnswer::failure(u"no test handle is published"_s);
    for (const Target &target : TARGETS) {
        if (target.name == request.target)
            return target.call(*handle, request);
    }
    return AutomationAnswer::failure(u"unknown target "_s + request.target);
}

} // namespace Kasumiba
