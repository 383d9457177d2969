#pragma once

#include "app/style/control.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace Kasumiba {

class KeyCap;

// One line of a menu as its owner describes it: an item with its action, a separator or a
// small group label.
struct MenuEntry
{
    enum class Kind { Item, Separator, Label };

    Kind kind = Kind::Item;
    QString label;
    QString keyHint; // items only; empty for none
    std::function<void()> action;

    static MenuEntry item(QString label, QString keyHint, std::function<void()> action)
    {
        return {Kind::Item, std::move(label), std::move(keyHint), std::move(action)};
    }
    static MenuEntry separator() { return {Kind::Separator, {}, {}, {}}; }
    static MenuEntry groupLabel(QString label) { return {Kind::Label, std::move(label), {}, {}}; }
};

// A menu item (menu-item): a full-width button with its label on the left and, when given,
// the key hint in a key cap on the right.
class MenuItem : public StyledControl<QAbstractButton>
{
    Q_OBJECT

public:
    MenuItem(const QString &label, const QString &keyHint = {}, QWidget *parent = nullptr);

    QString keyHint() const { return m_keyHint; }
    KeyCap *keyCap() const { return m_keyCap; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    qreal focusRadius() const override { return 7; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_keyHint;
    KeyCap *m_keyCap = nullptr;
};

// A menu (menu): a column of items, separators (menu-sep) and group labels (menu-label).
class Menu : public QWidget
{
    Q_OBJECT

public:
    explicit Menu(QWidget *parent = nullptr);

    void addEntries(const QList<MenuEntry> &entries);
    MenuItem *addItem(const QString &label, const QString &keyHint, std::function<void()> action);
    void addSeparator();
    void addGroupLabel(const QString &label);
    QList<MenuItem *> items() const;
    // The item with this label, or null.
    MenuItem *item(const QString &label) const;

private:
    QVBoxLayout *m_layout;
};

} // namespace Kasumiba
