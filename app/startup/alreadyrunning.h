#pragma once

#include <QWidget>

class QPushButton;

namespace Kasumiba {

// The whole window's content when another build of the program is running: why this copy
// does not open, and a button that closes the window.
class AlreadyRunningScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AlreadyRunningScreen(QWidget *parent = nullptr);

    QPushButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_block = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace Kasumiba
