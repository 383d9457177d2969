#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

class QSocketNotifier;
struct _XDisplay;

namespace Kasumiba::E2e {

using WindowId = unsigned long;

// A private X server (Xvfb) for one test program, with the test's own connection to it for
// reading window titles and sending close requests the way a window manager does.
class VirtualDisplay : public QObject
{
    Q_OBJECT

public:
    explicit VirtualDisplay(QObject *parent = nullptr);
    ~VirtualDisplay() override;

    // Starts the server on a free display number and connects to it; the error says why not.
    bool start(QString *error);
    QString name() const { return m_name; }

    // The window's title as the program set it (UTF-8 _NET_WM_NAME, else WM_NAME); empty when
    // the window is gone.
    QString windowTitle(WindowId window) const;

    // The class part of the window's WM_CLASS, which desktops match with StartupWMClass;
    // empty when it has none.
    QString windowClass(WindowId window) const;

    // The colour on screen at a point of the window; 0 when it cannot be read.
    unsigned int pixel(WindowId window, int x, int y) const;

    // From now on, changes of the window's properties and its destruction emit changed().
    void watch(WindowId window);

    // What the close button of a window manager sends: WM_DELETE_WINDOW. False when the window
    // does not take that protocol or the server refused the message.
    bool requestClose(WindowId window);

    // Reads whatever events the server has sent; emits changed() when there were any.
    void drain();

Q_SIGNALS:
    void changed();

private:
    QProcess m_server;
    QString m_name;
    _XDisplay *m_x = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Kasumiba::E2e
