#pragma once

#include <QString>

namespace Kasumiba {

// What the Delete key and the editors' delete buttons say; a lane deleted by key and one
// deleted from its editor are told apart.
inline const QString CARD_DELETED_NOTICE
    = QStringLiteral("カードを削除しました（Ctrl+Z で元に戻せます）");
inline const QString CONNECTION_DELETED_NOTICE
    = QStringLiteral("接続線を削除しました（Ctrl+Z で元に戻せます）");
inline const QString LANE_DELETED_BY_KEY_NOTICE
    = QStringLiteral("レーンを削除しました（カードは残っています）");
inline const QString LANE_DELETED_FROM_EDITOR_NOTICE
    = QStringLiteral("レーンを削除しました（Ctrl+Z で元に戻せます）");

} // namespace Kasumiba
