#pragma once

#include "app/startup/automationbinding.h"

namespace Kasumiba {

class AmbientBackground;
class WorkspaceStore;
class UiStore;
class PreviewPlatform;

// The methods that drivers may call on each member of the test handle; a new operation joins
// its target's table with one line.
const Bindings<WorkspaceStore> &storeBindings();
const Bindings<UiStore> &uiBindings();
const Bindings<PreviewPlatform> &previewFaultBindings();
const Bindings<AmbientBackground> &ambientBindings();

// The sky of the published window; null while there is none.
AmbientBackground *publishedAmbient();

// Runs a call on the member of the published test handle that the request names.
Outcome callTarget(const AutomationRequest &request);

} // namespace Kasumiba
