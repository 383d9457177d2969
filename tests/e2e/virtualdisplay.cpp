/*
 * Runs a private Xvfb process and inspects the windows on it through a single Xlib connection.
 * start() launches the server, learns its display number and opens m_x. It must have returned true
 * before the window queries, watch() or requestClose() are used, as they pass m_x on unchecked.
 * Events selected on the root window and in watch() make the connection's socket readable, which
 * leads through the notifier to drain() and out as changed().
 */
#include "tests/e2e/virtualdisplay.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Kasumiba::E2e {

using namespace Qt::StringLiterals;

namespace {

// Applies to the launch and again to the wait for the display number, so start() can block for
// about twice this long.
constexpr int SERVER_START_MS = 10000;

// Requests about windows that have just gone fail; the default handler would end the test.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

QString textProperty(Display *x, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so 4096 allows up to 16384 bytes.
    const int status = XGetWindowProperty(x, window, property, 0, 4096, False, type, &actualType,
                                          &format, &count, &after, &data);
    QString text;
    // Success is also returned for a property that does not exist, with no data. With format 16 or
    // 32, count would be items and not bytes.
    if (status == Success && data && format == 8)
        text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
    if (data)
        XFree(data);
    return text;
}

} // namespace

VirtualDisplay::VirtualDisplay(QObject *parent)
    : QObject(parent)
{}

VirtualDisplay::~VirtualDisplay()
{
    // The order matters: the notifier watches the socket that XCloseDisplay closes, and closing
    // the connection after the server has gone would run into Xlib's fatal I/O error, which exits
    // the process.
    delete m_notifier;
    if (m_x)
        XCloseDisplay(m_x);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool VirtualDisplay::start(QString *error)
{
    // The server picks a free number itself and writes it to our standard output once it
    // accepts connections.
    m_server.setProgram(u"Xvfb"_s);
    m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                           u"1600x1000x24"_s});
    // Keeps server warnings out of the output that is parsed for the number, and leaves them
    // readable for the error message below.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(SERVER_START_MS)) {
        *error = u"Xvfb did not start: "_s + m_server.errorString();
        return false;
    }
    QByteArray announced;
    QElapsedTimer clock;
    clock.start();
    // The number may arrive in pieces: "9" and then "9\n" must give ":99", not ":9".
    while (!announced.contains('\n')) {
        const qint64 left = SERVER_START_MS - clock.elapsed();
        if (left <= 0 || !m_server.waitForReadyRead(int(left))) {
            *error = u"Xvfb announced no display: "_s
                     + QString::fromLocal8Bit(m_server.readAllStandardError());
            return false;
        }
        announced += m_server.readAllStandardOutput();
    }
    m_name = u":"_s + QString::fromLatin1(announced.trimmed());

    // The handler is process-wide, so a request that fails later reports through its own return
    // value.
    XSetErrorHandler(ignoreXError);
    m_x = XOpenDisplay(m_name.toLatin1().constData());
    if (!m_x) {
        *error = u"cannot connect to Xvfb on "_s + m_name;
        return false;
    }
    // Top-level windows appearing and going: there is no window manager to take these.
    XSelectInput(m_x, DefaultRootWindow(m_x), SubstructureNotifyMask);
    // XSelectInput only queues the request; without a flush it could stay in the output buffer.
    XFlush(m_x);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_x), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &VirtualDisplay::drain);
    return true;
}

QString VirtualDisplay::windowTitle(WindowId window) const
{
    const Atom netName = XInternAtom(m_x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_x, "UTF8_STRING", False);
    QString title = textProperty(m_x, window, netName, utf8);
    if (title.isEmpty())
        title = textProperty(m_x, window, XA_WM_NAME, AnyPropertyType);
    return title;
}

QString VirtualDisplay::windowClass(WindowId window) const
{
    XClassHint hint{};
    // Xlib allocates both strings, so both are freed although only the class is used.
    if (!XGetClassHint(m_x, window, &hint))
        return {};
    const QString name = QString::fromLocal8Bit(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

unsigned int VirtualDisplay::pixel(WindowId window, int x, int y) const
{
    XImage *image = XGetImage(m_x, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    // A 24-bit TrueColor screen: the pixel value is 0xRRGGBB.
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The opaque alpha keeps a black pixel, 0xff000000, distinct from the 0 that means failure.
    return static_cast<unsigned int>(value & 0xffffff) | 0xff000000u;
}

void VirtualDisplay::watch(WindowId window)
{
    XSelectInput(m_x, window, PropertyChangeMask | StructureNotifyMask);
    XFlush(m_x);
}

bool VirtualDisplay::requestClose(WindowId window)
{
    const Atom protocols = XInternAtom(m_x, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(m_x, "WM_DELETE_WINDOW", False);
    Atom *offered = nullptr;
    int count = 0;
    bool takesDelete = false;
    if (XGetWMProtocols(m_x, window, &offered, &count)) {
        for (int i = 0; i < count; ++i)
            takesDelete = takesDelete || offered[i] == deleteWindow;
        XFree(offered);
    }
    if (!takesDelete)
        return false;

    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever that client has selected.
    const Status sent = XSendEvent(m_x, window, False, NoEventMask, &event);
    XFlush(m_x);
    return sent != 0;
}

void VirtualDisplay::drain()
{
    if (!m_x)
        return;
    bool any = false;
    // The queue is emptied and the events' contents are dropped. A batch gives one changed(),
    // after which receivers have to query the windows again.
    while (XPending(m_x) > 0) {
        XEvent event;
        XNextEvent(m_x, &event);
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

} // namespace Kasumiba::E2e
