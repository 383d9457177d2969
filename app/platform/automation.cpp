/*
 * Keeps one process-wide registry of published hooks and runs them from copies, since a callback
 * may change the registry while it runs.
 */
#include "app/platform/automation.h"

namespace Kasumiba {

Automation &Automation::instance()
{
    static Automation automation;
    return automation;
}

bool Automation::quit()
{
    if (!m_quit)
        return false;
    // Copied first: quitting may clear the registry.
    const std::function<void()> quit = m_quit;
    quit();
    return true;
}

void Automation::addItemFinder(QObject *owner, ItemFinder finder)
{
    m_finders.emplace_back(owner, std::move(finder));
}

QList<AutomationItem> Automation::findItems(const QString &name)
{
    // A QPointer turns null once its object is destroyed, so dead entries are swept here.
    std::erase_if(m_finders, [](const auto &entry) { return entry.first.isNull(); });
    QList<AutomationItem> items;
    // A copy: a finder may add another.
    const auto finders = m_finders;
    for (const auto &[owner, finder] : finders) {
        // Checked again, since an earlier finder in this loop may have destroyed this owner.
        if (owner)
            items += finder(name);
    }
    return items;
}

void Automation::clear()
{
    m_finders.clear();
    m_handle.reset();
    m_quit = {};
    m_window = nullptr;
    m_folder.clear();
}

} // namespace Kasumiba
