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

void Automation::clear()
{
    m_handle.reset();
    m_quit = {};
    m_window = nullptr;
    m_folder.clear();
}

} // namespace Kasumiba
