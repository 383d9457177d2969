#pragma once

#include <QMainWindow>

#include <functional>

namespace Kasumiba::Host {

// The program's one window. It shows an empty area until the board application is put in it,
// takes no dropped files, and lets the board decide whether a close request goes ahead.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Puts the board application in the window, in place of what was there.
    void setContent(QWidget *content);

    // Decides each close request; without one, closing destroys the window.
    void setCloseRequestHandler(std::function<bool()> handler);

    // Destroys the window; the host process then ends.
    void destroyWindow();

    // Un-minimises, shows and focuses the window, in that order.
    void bringForward();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void centre();

    std::function<bool()> m_closeRequestHandler;
    bool m_placed = false;
};

} // namespace Kasumiba::Host
