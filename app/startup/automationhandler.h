#pragma once

#include "app/automation/automationprotocol.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace Kasumiba {

// Answers one request against the automation registry: the published test handle, the window
// and the folder. Requests that need the platform complete when the store's operation does;
// everything else completes at once. The answer never refers to the registry, so it may
// outlive whatever it was read from.
QCoro::Task<AutomationAnswer> executeAutomation(AutomationRequest request);

// Reads and answers one request line as the socket does. Work that must follow the answer
// (quitting) is posted to the event loop.
QCoro::Task<QByteArray> answerAutomationLine(QByteArray line);

} // namespace Kasumiba
