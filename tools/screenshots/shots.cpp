/*
 * Gives the picture scenes a fixed world to run in. A Workspace hands its StillTime to the store
 * as both clock and scheduler, while StillPlatform registers itself as the current platform for as
 * long as it lives. Dialogs and writes pass through one gate, which answers at once or, between
 * hold() and releaseAll(), queues them. Finished images go to Shots, which adds the family to the
 * file name and keeps the tally.
 */
#include "tools/screenshots/shots.h"

#include "app/platform/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Kasumiba::Screenshots {

Shots::Shots(const QString &folder)
    : m_folder(folder)
{}

void Shots::setFamily(Family family)
{
    m_family = family;
    Style::instance().setFamily(family);
}

QString Shots::theme() const
{
    return m_family == Family::Light ? u"day"_s : u"night"_s;
}

void Shots::save(const QString &name, const QImage &image)
{
    const QString file = name + (m_family == Family::Light ? u"-light.png"_s : u"-dark.png"_s);
    // A null image counts as a failure just like a failed write, so each call ends up either in
    // the saved count or in the list of failures.
    if (image.isNull() || !image.save(m_folder.filePath(file), "PNG")) {
        m_failures << file;
        return;
    }
    ++m_saved;
}

qint64 StillTime::now() const
{
    return 1'714'554'000'000; // 2024-05-01 09:00 UTC
}

Scheduler::Handle StillTime::schedule(qint64, std::function<void()>)
{
    // Drops the callback but still hands out a new handle, 1 for the first call, 2 for the next.
    return ++m_last;
}

StillPlatform::StillPlatform()
{
    setPlatform(this);
}

StillPlatform::~StillPlatform()
{
    // Released here, a held call would resume in a store that is gone.
    if (!m_held.empty())
        qWarning("screenshots: %d platform calls were never released", int(m_held.size()));
    setPlatform(nullptr);
}

void StillPlatform::releaseAll()
{
    // Ends the hold first, so a call that starts during the release gets an answered gate. Each
    // entry leaves the queue before it is resolved, which keeps the queue consistent if resolving
    // leads back here.
    m_holding = false;
    while (!m_held.empty()) {
        const Deferred<bool> first = m_held.front();
        m_held.pop_front();
        first.resolve(true);
    }
}

Deferred<bool> StillPlatform::gate()
{
    Deferred<bool> gate;
    if (m_holding)
        m_held.push_back(gate);
    else
        gate.resolve(true);
    return gate;
}

QString StillPlatform::kind() const
{
    return u"desktop"_s;
}

QCoro::Task<std::optional<QString>> StillPlatform::pickSavePath(QString, FileKind)
{
    co_await gate();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StillPlatform::pickOpenPath(FileKind)
{
    co_await gate();
    co_return std::nullopt;
}

QCoro::Task<Result<QString>> StillPlatform::readFile(QString path)
{
    if (!m_files.contains(path))
        co_return Result<QString>::failure(u"ファイルが見つかりません。"_s);
    co_return Result<QString>::success(m_files.value(path));
}

QCoro::Task<Result<void>> StillPlatform::writeFile(QString path, QString text)
{
    co_await gate();
    // Stored only past the gate: while a write is held, readFile still gives the path's earlier
    // text or its failure.
    m_files.insert(path, text);
    co_return Result<void>::success();
}

// Pictures never show a written export's content.
QCoro::Task<Result<void>> StillPlatform::writeBinaryFile(QString, QByteArray)
{
    co_await gate();
    co_return Result<void>::success();
}

QCoro::Task<Result<std::optional<QString>>> StillPlatform::loadSession()
{
    co_return Result<std::optional<QString>>::success(m_session);
}

QCoro::Task<Result<void>> StillPlatform::saveSession(QString text)
{
    m_session = text;
    co_return Result<void>::success();
}

QCoro::Task<Result<bool>> StillPlatform::powerSaver()
{
    co_return Result<bool>::success(false);
}

bool StillPlatform::samePath(const QString &a, const QString &b) const
{
    return samePathText(a, b, PathStyle::Windows);
}

QString StillPlatform::baseName(const QString &path) const
{
    return plotBaseName(path, PathStyle::Windows);
}

Workspace::Workspace()
{
    store.set([](WorkspaceState &state) { state.restored = true; }, SessionSave::Skip);
}

void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    // The platform answers the activation through the event loop.
    QElapsedTimer waited;
    waited.start();
    // Gives up after about two seconds, so a refused activation can't hang the run; the caller
    // then goes on with an inactive window.
    while (!window.isActiveWindow() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace Kasumiba::Screenshots
