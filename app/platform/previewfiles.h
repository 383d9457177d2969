#pragma once

#include "app/model/constants.h"
#include "app/platform/platform.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Kasumiba {

// One stored file as the preview's file dialog lists it.
struct PreviewFileEntry
{
    QString path;
    QString name; // the path after its last "/"
    qint64 modified = 0;
};

// What the preview's file dialog is asked.
struct PreviewFileRequest
{
    enum class Kind { Save, Open };

    Kind kind = Kind::Open;
    FileKind fileKind = FileKind::Plot;
    QString suggestedName; // save requests only
};

// Where the preview's file requests go: the file dialog that the application frame draws. It
// answers each request once, with a path or none.
class PreviewFilePicker
{
public:
    using Answer = std::function<void(std::optional<QString>)>;

    virtual ~PreviewFilePicker() = default;
    virtual void request(const PreviewFileRequest &request, Answer answer) = 0;
};

inline constexpr QStringView PREVIEW_FOLDER = u"プレビュー用フォルダ/";

// The part of the preview's platform that its file dialog reaches: the stored files and the
// slot for the dialog itself.
class PreviewFiles
{
public:
    virtual ~PreviewFiles() = default;

    // Every stored file, newest first.
    virtual std::vector<PreviewFileEntry> listFiles() = 0;
    // A later dialog replaces an earlier one; null unregisters.
    virtual void setDialog(PreviewFilePicker *dialog) = 0;
    virtual PreviewFilePicker *dialog() const = 0;
};

// The registered platform's files when it is the preview's; null otherwise.
inline PreviewFiles *registeredPreviewFiles()
{
    return dynamic_cast<PreviewFiles *>(findPlatform());
}

} // namespace Kasumiba
