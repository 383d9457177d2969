#pragma once

#include <QString>
#include <QStringView>

namespace Kasumiba {

inline constexpr QStringView PLOT_FORMAT = u"kasumiba-plot";
inline constexpr int PLOT_VERSION = 1;
inline constexpr QStringView BACKUP_FORMAT = u"kasumiba-backup";
inline constexpr int BACKUP_VERSION = 1;

inline constexpr double CARD_MIN_WIDTH = 220;
inline constexpr double CARD_MAX_WIDTH = 320;
inline constexpr double CARD_DEFAULT_WIDTH = 248;
inline constexpr double CARD_MIN_HEIGHT = 176;
inline constexpr double LANE_MIN_WIDTH = 400;
inline constexpr double LANE_MIN_HEIGHT = 160;
inline constexpr double LANE_DEFAULT_WIDTH = 1600;
inline constexpr double LANE_DEFAULT_HEIGHT = 300;
inline constexpr double ZOOM_MIN = 0.2;
inline constexpr double ZOOM_MAX = 2;

inline constexpr QStringView DEFAULT_PLOT_TITLE = u"無題のプロット";
// What stands for a card's title while it is empty.
inline constexpr QStringView CARD_EMPTY_TITLE = u"タイトル未入力";
inline constexpr QStringView DEFAULT_CARD_COLOR = u"slate";
inline constexpr QStringView DEFAULT_TAG_COLOR = u"gray";
inline constexpr QStringView DEFAULT_TAG_CATEGORY = u"custom";
inline constexpr QStringView DEFAULT_TAG_CREATED_AT = u"1970-01-01T00:00:00.000Z";

// One shared string for one of these texts: records made by the thousand copy it instead of
// allocating their own.
template<const QStringView *Text>
const QString &sharedText()
{
    static const QString text = Text->toString();
    return text;
}

// The tag categories in their display order.
inline constexpr QStringView TAG_CATEGORY_KEYS[]
    = {u"role", u"emotion", u"character", u"location", u"branch", u"custom"};

enum class FileKind { Plot, Backup, Png, Svg, Pdf, Canvas, Markdown };

struct FileKindInfo
{
    FileKind kind;
    QStringView name;      // the kind's name in the platform's file dialogs: "plot", "backup"
    QStringView extension; // with its dot
};

// In the order of the enumeration, so that a kind is its own index.
inline constexpr FileKindInfo FILE_EXTENSIONS[] = {
    {FileKind::Plot, u"plot", u".kasumiba"},   {FileKind::Backup, u"backup", u".kasumiba-backup"},
    {FileKind::Png, u"png", u".png"},          {FileKind::Svg, u"svg", u".svg"},
    {FileKind::Pdf, u"pdf", u".pdf"},          {FileKind::Canvas, u"canvas", u".canvas"},
    {FileKind::Markdown, u"markdown", u".md"},
};

constexpr const FileKindInfo &fileKindInfo(FileKind kind)
{
    return FILE_EXTENSIONS[static_cast<int>(kind)];
}

constexpr QStringView fileExtension(FileKind kind)
{
    return fileKindInfo(kind).extension;
}

static_assert([] {
    for (int i = 0; i < int(std::size(FILE_EXTENSIONS)); ++i) {
        if (int(FILE_EXTENSIONS[i].kind) != i)
            return false;
    }
    return true;
}());

} // namespace Kasumiba
