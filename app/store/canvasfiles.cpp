#include "app/store/workspacestore.h"

#include "app/model/jsoncanvas.h"
#include "app/model/plot.h"
#include "app/platform/platform.h"
#include "app/store/filemessages.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace Kasumiba {

bool isCanvasPath(const QString &path)
{
    return path.endsWith(fileExtension(FileKind::Canvas), Qt::CaseInsensitive);
}

QCoro::Task<bool> WorkspaceStore::exportCanvasFile()
{
    // The palette and the measurer are copied, so that the work needs nothing of the store.
    QCoro::Task<bool> exporting
        = exportFile(FileKind::Canvas, [palette = m_canvasPalette,
                                        height = m_cardHeight](const PlotDocument &doc) {
              return Result<QByteArray>::success(exportCanvas(doc, palette, height).toUtf8());
          });
    const std::optional<bool> written = co_await m_lifetime.guard(std::move(exporting));
    co_return written.value_or(false);
}

QCoro::Task<bool> WorkspaceStore::importCanvasFile()
{
    commitPendingEdits();
    const auto path = co_await m_lifetime.guard(getPlatform().pickOpenPath(FileKind::Canvas));
    if (!path || !*path)
        co_return false;
    const std::optional<bool> imported = co_await m_lifetime.guard(importCanvasFrom(**path));
    co_return imported.value_or(false);
}

QCoro::Task<bool> WorkspaceStore::importCanvasFrom(QString path)
{
    commitPendingEdits();
    Platform &platform = getPlatform();
    auto read = co_await m_lifetime.guard(platform.readFile(path));
    if (!read)
        co_return false;
    if (!read->ok()) {
        notify(NoticeTone::Danger, FileMessages::OPEN_FAILED + read->error(),
               FileMessages::OPEN_FAILED_MS);
        co_return false;
    }
    QString title = platform.baseName(path);
    if (isCanvasPath(title))
        title.chop(fileExtension(FileKind::Canvas).size());
    // Read where plot texts are read, so that a large canvas never holds up a frame.
    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    const auto result = std::make_shared<CanvasImport>();
    QCoro::Task<void> reading = m_background(
        [result, title, palette = m_canvasPalette, height = m_cardHeight,
         createdAt = isoUtcText(QDateTime::fromMSecsSinceEpoch(m_clock.now(), QTimeZone::utc())),
         text = std::move(read->value())] {
            *result = importCanvas(QString::fromUtf8(text), title, palette, createdAt, height);
        });
    if (!co_await m_lifetime.guard(std::move(reading)))
        co_return false;
    if (!result->ok()) {
        notify(NoticeTone::Danger, FileMessages::OPEN_FAILED + result->error,
               FileMessages::OPEN_FAILED_MS);
        co_return false;
    }
    commitPendingEdits();
    // A new plot that waits to be saved somewhere, with nothing to undo.
    addOpenedTabs({makeTab(result->doc, std::nullopt, DocRef())});
    notify(NoticeTone::Info,
           result->adapted == 0
               ? FileMessages::CANVAS_IMPORTED.toString()
               : FileMessages::CANVAS_IMPORTED_ADAPTED.toString().arg(result->adapted));
    co_return true;
}

} // namespace Kasumiba
