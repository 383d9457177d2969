/*
 * Answers the driver requests that concern the published window: finding elements, taking a
 * picture and quitting. Each of them first asks the Automation registry for what it needs and
 * answers with a failure if that is not published. For a search, widgets and painted parts are
 * both brought into the form of an AutomationItem, so one matching rule and one JSON form serve
 * the two.
 */
#include "app/startup/automationwindow.h"

#include "app/platform/automation.h"
#include "app/style/labels.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

Json rectJson(const QRect &rect)
{
    JsonObject object;
    object.append(u"x"_s, rect.x());
    object.append(u"y"_s, rect.y());
    object.append(u"w"_s, rect.width());
    object.append(u"h"_s, rect.height());
    return object;
}

Json itemJson(const AutomationItem &item)
{
    JsonObject object;
    object.append(u"objectName"_s, item.objectName);
    object.append(u"accessibleName"_s, item.accessibleName);
    object.append(u"toolTip"_s, item.toolTip);
    object.append(u"text"_s, item.text);
    object.append(u"visible"_s, item.visible);
    object.append(u"enabled"_s, item.enabled);
    object.append(u"rect"_s, rectJson(item.globalRect));
    object.append(u"itemId"_s, item.itemId.isEmpty() ? Json() : Json(item.itemId));
    return object;
}

QString widgetText(const QWidget *widget)
{
    // Buttons, labels and line edits all carry a text property.
    const QVariant text = widget->property("text");
    // A widget without the property yields an invalid QVariant and falls through to the TextLabel
    // case; a QString that is empty is returned as it is.
    if (text.typeId() == QMetaType::QString)
        return text.toString();
    if (const auto *label = qobject_cast<const TextLabel *>(widget))
        return label->text();
    return {};
}

AutomationItem widgetItem(const QWidget *widget)
{
    AutomationItem item;
    item.objectName = widget->objectName();
    item.accessibleName = widget->accessibleName();
    item.toolTip = widget->toolTip();
    item.text = widgetText(widget);
    // isVisible() is also true for a widget that lies outside the screens, which is why foundJson
    // narrows the value later.
    item.visible = widget->isVisible();
    item.enabled = widget->isEnabled();
    // Global coordinates let the rectangle be compared with screen geometries.
    item.globalRect = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // A widget that stands for one record says so in this property.
    item.itemId = widget->property("itemId").toString();
    return item;
}

// Whether any screen shows part of the rectangle: a panel being measured far off is not.
bool onSomeScreen(const QRect &rect)
{
    // An empty rectangle intersects nothing, so its top left pixel stands in: a 0 by 0 widget at
    // (100, 50) is tested as a 1 by 1 area there.
    const QRect area = rect.isEmpty() ? QRect(rect.topLeft(), QSize(1, 1)) : rect;
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(area))
            return true;
    }
    return false;
}

// Takes a copy because it changes the flag. Visibility can only be withdrawn here: a hidden item
// stays hidden even if its rectangle is on a screen.
Json foundJson(AutomationItem item)
{
    item.visible = item.visible && onSomeScreen(item.globalRect);
    return itemJson(item);
}

bool matches(const AutomationItem &item, const AutomationRequest &request)
{
    // The id narrows the search and does not replace the name: with an id given, both must fit.
    // Names are compared whole and with case.
    if (request.itemId && item.itemId != *request.itemId)
        return false;
    return item.objectName == request.name || item.accessibleName == request.name
           || item.toolTip == request.name;
}

} // namespace

AutomationAnswer findElements(const AutomationRequest &request)
{
    QWidget *window = Automation::instance().window();
    if (!window)
        return AutomationAnswer::failure(u"no window is published"_s);
    JsonArray found;
    // findChildren() descends through all levels but leaves out the window itself, so the window
    // is put in first.
    QList<QWidget *> widgets{window};
    widgets += window->findChildren<QWidget *>();
    for (const QWidget *widget : std::as_const(widgets)) {
        const AutomationItem item = widgetItem(widget);
        if (matches(item, request))
            found.push_back(foundJson(item));
    }
    // Painted board parts are no widgets: their layers answer through the registry's finders.
    for (const AutomationItem &item : Automation::instance().findItems(request.name)) {
        // The finders receive just the name, so a requested itemId takes effect here.
        if (matches(item, request))
            found.push_back(foundJson(item));
    }
    // No match is still a success, with an empty array; failure is kept for a missing window.
    return AutomationAnswer::success(std::move(found));
}

AutomationAnswer grabWindow(const AutomationRequest &request)
{
    QWidget *window = Automation::instance().window();
    if (!window)
        return AutomationAnswer::failure(u"no window is published"_s);
    const QString &folder = Automation::instance().folder();
    if (folder.isEmpty())
        return AutomationAnswer::failure(u"no automation folder is published"_s);
    const QString path = QFileInfo(QDir(folder).filePath(request.file)).absoluteFilePath();
    // grab() renders the widget and its children itself and does not copy the screen, so other
    // windows on top do not show in the picture.
    const QPixmap picture = window->grab();
    QSaveFile file(path);
    // The order matters: QSaveFile puts the file in place on commit(), so a failed save leaves an
    // earlier picture untouched. The format is named because a device has no file suffix to tell
    // it.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        return AutomationAnswer::failure(u"could not write "_s + path);
    return AutomationAnswer::success(path);
}

AutomationAnswer quitAfterAnswer()
{
    // Checked before answering, since a failure found after the answer could no longer be
    // reported.
    if (!Automation::instance().hasQuit())
        return AutomationAnswer::failure(u"no quit action is published"_s);
    AutomationAnswer answer; // succeeds with null
    // Quitting right here could end the program before the driver has its answer. The lambda
    // captures nothing and asks the registry again when it runs.
    answer.afterAnswer = [] {
        Automation::instance().quit();
    };
    return answer;
}

} // namespace Kasumiba
