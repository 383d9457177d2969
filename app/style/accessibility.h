#pragma once

#include <QAccessible>

namespace Kasumiba {

// How assistive technology reads the widgets of one class: with this role, and modal when
// asked. The class is named as its meta-object names it ("Kasumiba::NoticeItem"); a later
// call for the same class replaces the earlier one.
void readWidgetsAs(const char *className, QAccessible::Role role, bool modal = false);

} // namespace Kasumiba
