/*
 * Answers Qt's requests for accessible interfaces from a table keyed by class name:
 * readWidgetsAs() fills it, and the factory readWidget() looks classes up in it.
 */
#include "app/style/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QString>
#include <QWidget>

namespace Kasumiba {

namespace {

struct Reading
{
    QAccessible::Role role = QAccessible::Client;
    bool modal = false;
};

QHash<QString, Reading> &readings()
{
    // Built at first use, so registering also works during static initialisation.
    static QHash<QString, Reading> table;
    return table;
}

class ReadWidget : public QAccessibleWidget
{
public:
    ReadWidget(QWidget *widget, const Reading &reading)
        : QAccessibleWidget(widget, reading.role)
        , m_modal(reading.modal)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_modal)
            s.modal = true;
        return s;
    }

private:
    bool m_modal;
};

QAccessibleInterface *readWidget(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto found = readings().constFind(className);
    // Null makes Qt go on looking, with other factories and then with the base class's name.
    if (found == readings().cend())
        return nullptr;
    return new ReadWidget(static_cast<QWidget *>(object), *found);
}

} // namespace

void readWidgetsAs(const char *className, QAccessible::Role role, bool modal)
{
    // The static's initialiser runs once, so the first registration installs the factory and later
    // ones only change the table.
    static const bool installed = [] {
        QAccessible::installFactory(readWidget);
        return true;
    }();
    Q_UNUSED(installed);
    readings().insert(QString::fromLatin1(className), Reading{role, modal});
}

} // namespace Kasumiba
