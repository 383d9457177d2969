#include "app/store/workspacestore.h"

#include "app/platform/platform.h"
#include "app/store/filemessages.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace Kasumiba {

QCoro::Task<bool> WorkspaceStore::exportFile(FileKind kind, ExportProducer produce)
{
    commitPendingEdits();
    // What is written is the plot of this moment, whatever happens while the dialog is open.
    const TabRef tab = active();
    const DocRef doc = tab->doc;
    Platform &platform = getPlatform();
    QString name = tab->filePath ? platform.baseName(*tab->filePath) : doc->title;
    if (name.isEmpty())
        name = DEFAULT_PLOT_TITLE.toString();
    const auto path
        = co_await m_lifetime.guard(platform.pickSavePath(name + fileExtension(kind), kind));
    // The store has gone, or the user cancelled.
    if (!path || !*path)
        co_return false;

    // Started as its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    const auto bytes = std::make_shared<Result<QByteArray>>(Result<QByteArray>::success({}));
    QCoro::Task<void> producing
        = m_background([doc, bytes, produce = std::move(produce)] { *bytes = produce(*doc); });
    if (!co_await m_lifetime.guard(std::move(producing)))
        co_return false;
    std::optional<Result<void>> written;
    if (bytes->ok()) {
        QCoro::Task<Result<void>> writing
            = platform.writeBinaryFile(**path, std::move(bytes->value()));
        written = co_await m_lifetime.guard(std::move(writing));
        if (!written)
            co_return false;
    } else {
        written = Result<void>::failure(bytes->error());
    }
    if (!written->ok()) {
        notify(NoticeTone::Danger, FileMessages::FILE_EXPORT_FAILED + written->error(),
               FileMessages::FILE_EXPORT_FAILED_MS);
        co_return false;
    }
    notify(NoticeTone::Success, FileMessages::FILE_EXPORTED + platform.baseName(**path),
           FileMessages::FILE_EXPORTED_MS);
    co_return true;
}

} // namespace Kasumiba
