/*
 * Gives a test run its own temporary folder tree and the environment that sends the program there.
 * The constructor makes the folders its mode calls for, and isValid() has to be checked before a
 * run starts on them. dataFolder() picks the place for the mode, the session and socket paths
 * build on it, and environment() passes the same folders on, so that test and program agree.
 */
#include "tests/e2e/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Kasumiba::E2e {

using namespace Qt::StringLiterals;

namespace {

// The image name the program looks for when it checks for another running build.
const QString IMAGE_NAME = u"kasumiba"_s;

} // namespace

bool programImageRunning()
{
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        // Entries of /proc that are no process, and processes whose exe link may not be read, give
        // an empty target and are passed over.
        const QString exe = QFile::symLinkTarget(u"/proc/"_s + pid + u"/exe"_s);
        if (!exe.isEmpty() && QFileInfo(exe).fileName() == IMAGE_NAME)
            return true;
    }
    return false;
}

Sandbox::Sandbox(Mode mode)
    : m_mode(mode)
{
    if (!m_root.isValid())
        return;
    QDir root(m_root.path());
    // The chain stops at the first folder that cannot be made and leaves m_valid false.
    m_valid = root.mkpath(u"home"_s) && root.mkpath(u"data"_s) && root.mkpath(u"config"_s)
              && root.mkpath(u"runtime"_s) && root.mkpath(u"work"_s) && root.mkpath(u"bin"_s)
              && (mode != Mode::Qa || root.mkpath(u"qa"_s))
              && (mode != Mode::Preview || root.mkpath(u"preview"_s));
    // Like the system's, the runtime folder is the user's alone; the lock and socket need it.
    m_valid = m_valid && ::chmod(QFile::encodeName(path(u"runtime"_s)).constData(), 0700) == 0;
}

Sandbox::~Sandbox()
{
    // Runs before the members are destroyed, so the process is killed before m_root removes the
    // folder that holds its executable.
    if (m_otherBuild && m_otherBuild->state() != QProcess::NotRunning) {
        m_otherBuild->kill();
        m_otherBuild->waitForFinished(5000);
    }
}

QString Sandbox::path(const QString &relative) const
{
    return m_root.filePath(relative);
}

QString Sandbox::home() const
{
    return path(u"home"_s);
}

QString Sandbox::workFolder() const
{
    return path(u"work"_s);
}

QString Sandbox::qaFolder() const
{
    return m_mode == Mode::Qa ? path(u"qa"_s) : QString();
}

QString Sandbox::previewFolder() const
{
    return m_mode == Mode::Preview ? path(u"preview"_s) : QString();
}

QString Sandbox::dataFolder() const
{
    switch (m_mode) {
    case Mode::Qa:
        return qaFolder();
    case Mode::Preview:
        return previewFolder();
    case Mode::Desktop:
        break;
    }
    return path(u"data/Velmora/Kasumiba"_s);
}

QString Sandbox::automationSocket() const
{
    return m_mode == Mode::Desktop ? QString() : dataFolder() + u"/automation.sock"_s;
}

QString Sandbox::root() const
{
    return m_root.path();
}

QString Sandbox::sessionFile() const
{
    return dataFolder() + u"/session.json"_s;
}

QProcessEnvironment Sandbox::environment(const QString &display) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cleared first, so that nothing of the developer's own session reaches the program. The
    // folder variable of the sandbox's own mode is set again below.
    for (const QString &name :
         {u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s, u"KASUMIBA_QA_DIR"_s, u"KASUMIBA_PREVIEW_DIR"_s,
          u"QT_QPA_PLATFORM"_s, u"SESSION_MANAGER"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        environment.remove(name);
    environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"HOME"_s, home());
    environment.insert(u"XDG_DATA_HOME"_s, path(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, path(u"runtime"_s));
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    if (m_mode == Mode::Qa)
        environment.insert(u"KASUMIBA_QA_DIR"_s, qaFolder());
    if (m_mode == Mode::Preview)
        environment.insert(u"KASUMIBA_PREVIEW_DIR"_s, previewFolder());
    return environment;
}

bool Sandbox::startOtherBuild(QString *error)
{
    // Any program will do, as long as its executable carries the program's name.
    const QString copy = path(u"bin/"_s + IMAGE_NAME);
    // A copy and not a link: the exe link in /proc names the file a link leads to, which would be
    // sleep. A copy from an earlier call is used again, since QFile::copy does not overwrite.
    if (!QFile::exists(copy) && !QFile::copy(u"/bin/sleep"_s, copy)) {
        *error = u"cannot copy /bin/sleep to "_s + copy;
        return false;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_otherBuild = std::make_unique<QProcess>();
    // Sleeps 600 seconds, so it ends by itself even if the sandbox does not get to kill it.
    m_otherBuild->start(copy, {u"600"_s});
    if (!m_otherBuild->waitForStarted(5000)) {
        *error = u"the stand-in did not start: "_s + m_otherBuild->errorString();
        return false;
    }
    return true;
}

} // namespace Kasumiba::E2e
