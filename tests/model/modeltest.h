#pragma once

#include <QFile>
#include <QString>

// Reads a golden file of this test folder as UTF-8.
inline QString readTestData(const QString &name)
{
    QFile file(QStringLiteral(KASUMIBA_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}
