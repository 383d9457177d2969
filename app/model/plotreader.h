#pragma once

#include "app/model/records.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Kasumiba {

// Why a text could not be read as a plot; the message is shown after the caller's own prefix.
struct PlotFormatError
{
    enum class Kind { NotJson, NotPlot, Broken };
    Kind kind;
    QString message() const;

    friend bool operator==(const PlotFormatError &, const PlotFormatError &) = default;
};

inline constexpr QStringView PLOT_ERROR_NOT_JSON
    = u"ファイルを読み取れませんでした（JSONとして壊れています）。";
inline constexpr QStringView PLOT_ERROR_NOT_PLOT = u"Kasumibaのプロットファイルではありません。";
inline constexpr QStringView PLOT_ERROR_BROKEN = u"ファイルの内容が壊れています。";

// A document read from a text or a JSON value, or why it was refused.
struct PlotResult
{
    DocRef doc;
    std::optional<PlotFormatError> error;

    bool ok() const { return doc != nullptr; }
    QString errorMessage() const { return error ? error->message() : QString(); }
};

// Turns any parsed JSON value into a valid document, repairing what can be repaired.
PlotResult normalizePlot(const Json &value);
PlotResult parsePlot(QStringView text);
// The same from the bytes of a file, which must be UTF-8; bytes that are not read as broken
// JSON.
PlotResult parsePlot(QByteArrayView utf8);

} // namespace Kasumiba
