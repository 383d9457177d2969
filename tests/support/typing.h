#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

namespace Kasumiba::Test {

// Types text into the focused field the way a user does: ASCII as key presses, everything
// else (Japanese, full-width spaces) as the input method's committed text.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

} // namespace Kasumiba::Test
