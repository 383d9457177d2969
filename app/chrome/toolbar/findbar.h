#pragma once

#include "app/store/selector.h"
#include "app/style/floatingpanel.h"
#include "app/ui/uistate.h"

#include <functional>
#include <memory>
#include <optional>

namespace Kasumiba {

class FindController;
class IconButton;
class TextField;
class TextLabel;
class UiStore;

// The find bar over the board: the search field, the count of matches and the buttons that step
// through them and close the bar. It shows while the find state is open; Enter, Shift+Enter and
// Escape in the field step forward, back and close.
class FindBar : public FloatingPanel
{
    Q_OBJECT

public:
    static const QString FIELD_NAME;
    static const QString NOT_FOUND;
    static const QString PREV_NAME;
    static const QString PREV_TIP;
    static const QString NEXT_NAME;
    static const QString NEXT_TIP;
    static const QString CLOSE_NAME;
    static const QString CLOSE_TIP;

    // "3 / 12", NOT_FOUND, or nothing while the query is empty.
    static QString countText(const FindState &find);

    // `closed` gives the focus back to the board once the bar has closed.
    FindBar(UiStore &ui, FindController &controller, std::function<void()> closed,
            QWidget *parent = nullptr);
    ~FindBar() override;

    TextField *field() const { return m_field; }
    TextLabel *count() const { return m_count; }
    IconButton *prevButton() const { return m_prev; }
    IconButton *nextButton() const { return m_next; }
    IconButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFind(const std::optional<FindState> &find);
    void closeBar();

    UiStore &m_ui;
    FindController &m_controller;
    std::function<void()> m_closed;
    TextField *m_field = nullptr;
    TextLabel *m_count = nullptr;
    IconButton *m_prev = nullptr;
    IconButton *m_next = nullptr;
    IconButton *m_close = nullptr;
    quint64 m_focusRequests = 0;
    std::unique_ptr<Selector<std::optional<FindState>, UiStore>> m_find;
};

} // namespace Kasumiba
