#pragma once

#include "app/automation/automationprotocol.h"

namespace Kasumiba {

// The elements of the published window whose objectName, accessible name or tooltip equals the
// request's name: its widgets, then the parts that board layers paint. A board layer makes its
// cards, lanes or connections findable with Automation::addItemFinder. What no screen shows (a
// panel being measured far off) is reported as not visible.
AutomationAnswer findElements(const AutomationRequest &request);

// Writes a picture of the published window into the published folder; answers its path.
AutomationAnswer grabWindow(const AutomationRequest &request);

// Runs the published quit action once the answer has been handed over.
AutomationAnswer quitAfterAnswer();

} // namespace Kasumiba
