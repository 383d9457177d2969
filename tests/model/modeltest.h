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

// A plot text whose unknown member nests arrays so that the whole text is `depth` levels deep.
inline QString nestedPlotText(int depth)
{
    const int arrays = depth - 1; // the plot's own object is the first level
    return QStringLiteral("{\"format\":\"kasumiba-plot\",\"cards\":[],\"connections\":[],\"deep\":")
           + QString(arrays, u'[') + QString(arrays, u']') + u'}';
}
