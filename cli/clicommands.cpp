#include "cli/clicommands.h"

#include "app/model/backup.h"
#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "app/model/sample.h"
#include "host/os/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <iterator>

using namespace Qt::StringLiterals;

namespace Kasumiba::Cli {

namespace {

constexpr QStringView USAGE
    = u"kasumiba-cli — Kasumiba のプロットとバックアップをシェルから扱います。\n"
      u"\n"
      u"使い方:\n"
      u"  kasumiba-cli normalize FILE|-            正規化したプロットを標準出力へ書きます\n"
      u"  kasumiba-cli check FILE...               各ファイルが読めるかを一行ずつ報告します\n"
      u"  kasumiba-cli sample                      サンプルプロットを書きます\n"
      u"  kasumiba-cli bundle [--theme T] FILE...  プロットをまとめたバックアップを書きます\n"
      u"  kasumiba-cli unbundle BUNDLE DIR         バックアップの各プロットを DIR に書き出します\n"
      u"  kasumiba-cli --help                      この説明を表示します\n"
      u"\n"
      u"終了コード: 0 成功、1 読み込みを拒否したファイルあり、2 読めないファイルあり、64 "
      u"使い方の誤り\n";

constexpr QStringView STDIN_ERROR = u"標準入力を読み込めませんでした。";
constexpr QStringView ENCODING_ERROR = u"ファイルの文字コードが正しくありません。";
constexpr QStringView CHECK_OK = u"問題ありません";
constexpr QStringView CHECK_OK_BACKUP = u"問題ありません（バックアップ：プロット %1 件）";
constexpr QStringView FOLDER_ERROR = u"書き出し先のフォルダを作れませんでした：";
constexpr QStringView WRITE_ERROR = u"書き出せませんでした：";
constexpr QStringView THEMES[] = {u"morning", u"day", u"evening", u"night"};

void print(std::FILE *f, QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

void printLine(std::FILE *f, QStringView text)
{
    print(f, QString(text + u'\n'));
}

struct TextRead
{
    bool ok = false;
    QString text;
    QString message;
};

// Files are read as the program reads them: whole, and only when they are UTF-8.
TextRead readText(const QString &path)
{
    if (path == u"-") {
        std::string bytes{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
        if (std::cin.bad())
            return {false, {}, STDIN_ERROR.toString()};
        if (!HostOs::isValidUtf8(bytes))
            return {false, {}, ENCODING_ERROR.toString()};
        return {true, textFromUtf8(bytes.data(), qsizetype(bytes.size())), {}};
    }
    const HostOs::ReadResult r = HostOs::readTextFile(QFile::encodeName(path).toStdString());
    if (!r.ok)
        return {false, {}, QString::fromStdString(r.message)};
    return {true, textFromUtf8(r.text.data(), qsizetype(r.text.size())), {}};
}

bool isBackupPath(const QString &path)
{
    return path.toLower().endsWith(fileExtension(FileKind::Backup));
}

int normalize(const QStringList &args, const Streams &s)
{
    if (args.size() != 1) {
        print(s.err, USAGE);
        return Usage;
    }
    const TextRead read = readText(args[0]);
    if (!read.ok) {
        printLine(s.err, read.message);
        return Unreadable;
    }
    const PlotResult plot = parsePlot(read.text);
    if (!plot.ok()) {
        printLine(s.err, plot.errorMessage());
        return Refused;
    }
    print(s.out, serializePlot(*plot.doc));
    return Ok;
}

int check(const QStringList &args, const Streams &s)
{
    if (args.isEmpty()) {
        print(s.err, USAGE);
        return Usage;
    }
    int status = Ok;
    for (const QString &path : args) {
        const TextRead read = readText(path);
        QString verdict;
        if (!read.ok) {
            verdict = read.message;
            status = std::max<int>(status, Unreadable);
        } else if (isBackupPath(path)) {
            const BackupResult bundle = readBackupBundle(read.text);
            if (bundle.ok()) {
                verdict = CHECK_OK_BACKUP.toString().arg(bundle.docs.size());
            } else {
                verdict = *bundle.error;
                status = std::max<int>(status, Refused);
            }
        } else {
            const PlotResult plot = parsePlot(read.text);
            if (plot.ok()) {
                verdict = CHECK_OK.toString();
            } else {
                verdict = plot.errorMessage();
                status = std::max<int>(status, Refused);
            }
        }
        printLine(s.out, QString(path + u": " + verdict));
    }
    return status;
}

int sample(const QStringList &args, const Streams &s)
{
    if (!args.isEmpty()) {
        print(s.err, USAGE);
        return Usage;
    }
    print(s.out, serializePlot(*buildSamplePlot()));
    return Ok;
}

int bundle(QStringList args, const Streams &s)
{
    QString theme = u"day"_s;
    if (args.size() >= 2 && args[0] == u"--theme") {
        theme = args[1];
        args = args.mid(2);
        if (std::find(std::begin(THEMES), std::end(THEMES), theme) == std::end(THEMES)) {
            print(s.err, USAGE);
            return Usage;
        }
    }
    if (args.isEmpty()) {
        print(s.err, USAGE);
        return Usage;
    }
    std::vector<BackupEntry> entries;
    for (const QString &path : args) {
        const TextRead read = readText(path);
        if (!read.ok) {
            printLine(s.err, QString(path + u": " + read.message));
            return Unreadable;
        }
        PlotResult plot = parsePlot(read.text);
        if (!plot.ok()) {
            printLine(s.err, QString(path + u": " + plot.errorMessage()));
            return Refused;
        }
        entries.push_back({QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), false,
                           std::move(plot.doc)});
    }
    print(s.out, writeBackupBundle(theme, QDateTime::currentDateTimeUtc(), entries));
    return Ok;
}

// Creates the file only if no file of that name exists, so nothing is ever overwritten.
bool writeNewFile(const QString &path, const QString &text, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    file.close();
    return true;
}

int unbundle(const QStringList &args, const Streams &s)
{
    if (args.size() != 2) {
        print(s.err, USAGE);
        return Usage;
    }
    const TextRead read = readText(args[0]);
    if (!read.ok) {
        printLine(s.err, read.message);
        return Unreadable;
    }
    const BackupResult bundle = readBackupBundle(read.text);
    if (!bundle.ok()) {
        printLine(s.err, *bundle.error);
        return Refused;
    }
    QDir dir(args[1]);
    if (!dir.mkpath(u"."_s)) {
        printLine(s.err, QString(FOLDER_ERROR + args[1]));
        return Unreadable;
    }
    const QString extension = fileExtension(FileKind::Plot).toString();
    for (const DocRef &doc : bundle.docs) {
        const QString base = plotFileBaseName(doc->title);
        const QString text = serializePlot(*doc);
        QString error;
        bool written = false;
        for (int n = 1; n <= 10000 && !written; ++n) {
            const QString name
                = n == 1 ? base + extension : u"%1 (%2)%3"_s.arg(base).arg(n).arg(extension);
            const QString path = dir.filePath(name);
            if (QFileInfo::exists(path))
                continue;
            if (writeNewFile(path, text, error)) {
                printLine(s.out, QDir::toNativeSeparators(path));
                written = true;
            } else if (!QFileInfo::exists(path)) {
                printLine(s.err, QString(WRITE_ERROR + path + u" (" + error + u')'));
                return Unreadable;
            }
        }
        if (!written) {
            printLine(s.err, QString(WRITE_ERROR + base));
            return Unreadable;
        }
    }
    return Ok;
}

} // namespace

QString plotFileBaseName(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        const bool reserved = u < 0x20 || u == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
        name.append(reserved ? QChar(u'_') : c);
    }
    // Windows drops trailing dots and spaces; a leading dot hides the file on other systems.
    name = trimText(name);
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    if (name.size() > 120)
        name.truncate(120);
    if (name.isEmpty())
        name = DEFAULT_PLOT_TITLE.toString();
    static constexpr QStringView DEVICES[] = {u"CON", u"PRN", u"AUX", u"NUL"};
    const QString upper = name.section(u'.', 0, 0).toUpper();
    if (std::find(std::begin(DEVICES), std::end(DEVICES), upper) != std::end(DEVICES)
        || (upper.size() == 4 && (upper.startsWith(u"COM") || upper.startsWith(u"LPT"))
            && upper[3].isDigit()))
        name.prepend(u'_');
    return name;
}

int run(const QStringList &args, const Streams &s)
{
    if (args.isEmpty() || args[0] == u"--help" || args[0] == u"-h" || args[0] == u"help") {
        print(args.isEmpty() ? s.err : s.out, USAGE);
        return args.isEmpty() ? Usage : Ok;
    }
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    if (command == u"normalize")
        return normalize(rest, s);
    if (command == u"check")
        return check(rest, s);
    if (command == u"sample")
        return sample(rest, s);
    if (command == u"bundle")
        return bundle(rest, s);
    if (command == u"unbundle")
        return unbundle(rest, s);
    print(s.err, USAGE);
    return Usage;
}

} // namespace Kasumiba::Cli
