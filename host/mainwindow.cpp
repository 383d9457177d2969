/*
 * Sets up the main window and controls how it is placed, raised and closed. A close request goes
 * to the stored handler, which can refuse it; an accepted one deletes the window, and
 * HostApplication ends the process on that. destroyWindow() bypasses the handler.
 */
#include "host/mainwindow.h"

#include "host/hostconfig.h"

#include <QCloseEvent>
#include <QScreen>

namespace Kasumiba::Host {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // The single-instance hand-over finds the window by this name.
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(PRODUCT_NAME));
    // An accepted close deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(false);
    setMinimumSize(WINDOW_MINIMUM_SIZE);
    resize(WINDOW_SIZE);
    setContent(new QWidget);
}

void MainWindow::setContent(QWidget *content)
{
    content->setAcceptDrops(false);
    setCentralWidget(content);
}

void MainWindow::setCloseRequestHandler(std::function<bool()> handler)
{
    m_closeRequestHandler = std::move(handler);
}

void MainWindow::destroyWindow()
{
    m_closeRequestHandler = nullptr;
    deleteLater();
}

void MainWindow::bringForward()
{
    // Clears only the minimised bit, so a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::centre()
{
    const QScreen *target = screen();
    if (!target)
        return;
    const QRect available = target->availableGeometry();
    QRect frame = frameGeometry();
    // A 1440 by 930 frame in a 1920 by 1040 area starting at 0,0 lands at 240,55.
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Placed when first shown, once the frame around the window is known.
    if (!m_placed) {
        m_placed = true;
        centre();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeRequestHandler && !m_closeRequestHandler()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace Kasumiba::Host
