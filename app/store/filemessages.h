/*
 * Holds the notice texts and display times as compile-time constants; a caller hands notify a text
 * together with the _MS value of the same name. Texts that end in a full-width colon are openings,
 * and the caller appends the error or the file's base name, as save does with SAVED.
 */
#pragma once

#include <QStringView>

namespace Kasumiba {

// The notices of the file commands, the session, the exports and the backups, with their display
// times (0: until dismissed).
namespace FileMessages {

inline constexpr QStringView OPEN_IN_OTHER_TAB
    = u"そのファイルは別のタブで開いています。別の名前を選んでください。";
inline constexpr qint64 OPEN_IN_OTHER_TAB_MS = 5000;
inline constexpr QStringView SAVE_FAILED = u"保存できませんでした：";
inline constexpr qint64 SAVE_FAILED_MS = 0;
inline constexpr QStringView SAVED = u"保存しました：";
inline constexpr qint64 SAVED_MS = 3200;
inline constexpr QStringView OPEN_FAILED = u"開けませんでした：";
inline constexpr qint64 OPEN_FAILED_MS = 6000;

inline constexpr QStringView FILE_EXPORTED = u"書き出しました：";
inline constexpr qint64 FILE_EXPORTED_MS = 3200;
inline constexpr QStringView FILE_EXPORT_FAILED = u"書き出せませんでした：";
inline constexpr qint64 FILE_EXPORT_FAILED_MS = 0;

inline constexpr QStringView BACKUP_NAME_PREFIX = u"Kasumiba-バックアップ-";
// The failure notice of a backup; a single exported file uses FILE_EXPORT_FAILED instead.
inline constexpr QStringView EXPORT_FAILED = u"バックアップを書き出せませんでした：";
inline constexpr qint64 EXPORT_FAILED_MS = 0;
// Begins with the counter 件, so it reads properly only straight after a number: 3 gives
// "3件のプロットをバックアップしました".
inline constexpr QStringView EXPORTED_SUFFIX = u"件のプロットをバックアップしました";
inline constexpr qint64 EXPORTED_MS = 3200;
inline constexpr QStringView IMPORT_FAILED = u"バックアップを読み込めませんでした：";
inline constexpr qint64 IMPORT_FAILED_MS = 6000;
inline constexpr QStringView IMPORT_EMPTY = u"このバックアップにはプロットが入っていません。";
inline constexpr qint64 IMPORT_EMPTY_MS = 3200;
inline constexpr QStringView IMPORTED_SUFFIX
    = u"件のプロットを読み込みました。それぞれ保存先を選んで保存してください。";
inline constexpr qint64 IMPORTED_MS = 6000;

} // namespace FileMessages

} // namespace Kasumiba
