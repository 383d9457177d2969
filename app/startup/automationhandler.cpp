/*
 * Sorts a parsed request by its op into an Outcome, which holds either a ready answer or a task
 * still to be awaited. Executing a request unwraps that Outcome, and answering a line puts parsing
 * before it and encoding after it. A missing handle or store comes back as a failure answer, so
 * the driver still gets a reply.
 */
#include "app/startup/automationhandler.h"

#include "app/platform/automation.h"
#include "app/startup/automationstate.h"
#include "app/startup/automationtargets.h"
#include "app/startup/automationwindow.h"
#include "app/store/workspacestore.h"
#include "app/ui/uistore.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

Outcome stateOf(AutomationRequest::Op op)
{
    // This reference into the registry is used only until the function returns, with no suspension
    // in between.
    const std::optional<TestHandle> &handle = Automation::instance().testHandle();
    if (!handle)
        return AutomationAnswer::failure(u"no test handle is published"_s);
    if (op == AutomationRequest::Op::State)
        return handle->store ? done(stateJson(*handle->store->getState()))
                             : AutomationAnswer::failure(u"no store is published"_s);
    // Ui needs only the interface store: without a workspace store, uiJson gets a null workspace.
    const StateRef workspace = handle->store ? handle->store->getState() : nullptr;
    return handle->ui ? done(uiJson(handle->ui->get(), workspace.get()))
                      : AutomationAnswer::failure(u"no interface store is published"_s);
}

Outcome outcomeOf(const AutomationRequest &request)
{
    switch (request.op) {
    case AutomationRequest::Op::State:
    case AutomationRequest::Op::Ui:
        return stateOf(request.op);
    case AutomationRequest::Op::Call:
        return callTarget(request);
    case AutomationRequest::Op::Find:
        return findElements(request);
    case AutomationRequest::Op::Grab:
        return grabWindow(request);
    case AutomationRequest::Op::Quit:
        return quitAfterAnswer();
    }
    return AutomationAnswer::failure(u"unknown op"_s);
}

} // namespace

QCoro::Task<AutomationAnswer> executeAutomation(AutomationRequest request)
{
    Outcome outcome = outcomeOf(request);
    // An answer that is ready returns without suspending; otherwise the variant holds the task
    // awaited below.
    if (auto *answer = std::get_if<AutomationAnswer>(&outcome))
        co_return std::move(*answer);
    // Only locals are touched after this point: the registry may have changed meanwhile.
    Json result = co_await std::move(std::get<QCoro::Task<Json>>(outcome));
    co_return AutomationAnswer::success(std::move(result));
}

QCoro::Task<QByteArray> answerAutomationLine(QByteArray line)
{
    AutomationParse parse = parseAutomationRequest(line);
    // A line that fails to parse executes nothing; its error goes out under the id the parser
    // left.
    if (!parse.ok())
        co_return automationErrorLine(parse.id, parse.error);
    const Json id = parse.id;
    const AutomationAnswer answer = co_await executeAutomation(std::move(*parse.request));
    // Posted, not called: run here, the follow-up would come before the line is returned.
    if (answer.afterAnswer)
        QTimer::singleShot(0, answer.afterAnswer);
    co_return automationAnswerLine(id, answer);
}

} // namespace Kasumiba
