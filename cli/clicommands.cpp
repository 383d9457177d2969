/*
 * Carries out the shell commands that check, convert, list and draw plots and backups. run wraps
 * the two output streams in a Context, dispatch picks the command by the first word, and the
 * command's exit code goes back through Context::finish, which raises it when standard output
 * failed. Input comes through readText as whole UTF-8 text or a message; the model's parsers then
 * accept or refuse it. Results and the paths of new files go to standard output, other messages to
 * standard error. Commands check their arguments before they read or write a file.
 */
#include "cli/clicommands.h"

#include "app/model/backup.h"
#include "app/model/jsoncanvas.h"
#include "app/model/jsonio.h"
#include "app/model/plot.h"
#include "app/model/route.h"
#include "app/model/sample.h"
#include "app/model/search.h"
#include "app/model/storychecks.h"
#include "app/render/canvaslook.h"
#include "app/render/plotpicture.h"
#include "host/os/atomicwrite.h"
#include "host/os/newfile.h"
#include "host/os/oserror.h"
#include "host/os/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

using namespace Qt::StringLiterals;

namespace Kasumiba::Cli {

namespace {

// Printed to standard output with status 0 for --help, and to standard error with status 64 when
// the arguments are wrong. The last paragraph spells out the values of ExitCode, so the two must
// change together.
constexpr QStringView USAGE
    = u"kasumiba-cli — Kasumiba のプロットとバックアップをシェルから扱います。\n"
      u"\n"
      u"使い方:\n"
      u"  kasumiba-cli normalize FILE|-            正規化したプロットを標準出力へ書きます\n"
      u"  kasumiba-cli check FILE...               各ファイルが読めるかを一行ずつ報告します\n"
      u"  kasumiba-cli sample                      サンプルプロットを書きます\n"
      u"  kasumiba-cli bundle [--theme T] FILE...  プロットをまとめたバックアップを書きます\n"
      u"  kasumiba-cli unbundle BUNDLE DIR         バックアップの各プロットを DIR に書き出します\n"
      u"  kasumiba-cli canvas export PLOT OUT      プロットを JSON Canvas として OUT "
      u"に書き出します\n"
      u"  kasumiba-cli canvas import IN OUT        JSON Canvas を新しいプロットとして OUT "
      u"に書き出します\n"
      u"  kasumiba-cli outline FILE [--from ID|EVENTNO] [--format markdown|text]  "
      u"ルートをアウトラインとして書きます\n"
      u"  kasumiba-cli lint FILE...                プロットの気になる点を一行ずつ報告します\n"
      u"  kasumiba-cli render [--theme T] [--scale S] PLOT OUT  プロットを OUT (.png .svg .pdf) "
      u"に描きます\n"
      u"  kasumiba-cli --help                      この説明を表示します\n"
      u"\n"
      u"終了コード: 0 成功、1 読み込みを拒否したファイル・見つからないカード・気になる点あり、"
      u"2 読めないファイルあり、64 使い方の誤り\n";

constexpr QStringView STDIN_ERROR = u"標準入力を読み込めませんでした。";
constexpr QStringView ENCODING_ERROR = u"ファイルの文字コードが正しくありません。";
constexpr QStringView CHECK_OK = u"問題ありません";
constexpr QStringView CHECK_OK_BACKUP = u"問題ありません（バックアップ：プロット %1 件）";
constexpr QStringView FOLDER_ERROR = u"書き出し先のフォルダを作れませんでした：";
constexpr QStringView WRITE_ERROR = u"書き出せませんでした：";
constexpr QStringView OUTPUT_ERROR = u"標準出力に書き込めませんでした：";
constexpr QStringView NO_SUCH_CARD = u"カードが見つかりません：";
constexpr QStringView FILE_EXISTS = u"同じ名前のファイルがあります";
constexpr QStringView CANVAS_ADAPTED = u"調整した項目：";
// The names --theme accepts in bundle and render. Both compare the word exactly, so "Day" is a
// usage error.
constexpr QStringView THEMES[] = {u"morning", u"day", u"evening", u"night"};

// The system's text for the error of a failed standard library write.
QString lastWriteError()
{
#ifdef Q_OS_WIN
    // The C runtime keeps the system's own code apart from errno.
    if (_doserrno != 0)
        return QString::fromStdString(HostOs::describeOsError(int(_doserrno)));
    // A zero in _doserrno means that the system gave no code of its own, so the C runtime's errno
    // is all there is to describe.
    return QString::fromLocal8Bit(std::strerror(errno));
#else
    // Meaningful only straight after the failed call, since a later library call may change errno.
    return QString::fromStdString(HostOs::describeOsError(errno));
#endif
}

// The two streams of one run. A failed write to standard output (a full disk, a closed pipe, a
// file-size limit) is kept, later output is dropped, and the run ends with status 2.
class Context
{
public:
    explicit Context(const Streams &streams)
        : m_streams(streams)
    {}

    // Only this stream's failures are remembered; a failed write to standard error is ignored, as
    // there is no other stream to report it on.
    void out(QStringView text) { write(m_streams.out, text, true); }
    void outLine(QStringView text) { out(QString(text + u'\n')); }
    void err(QStringView text) { write(m_streams.err, text, false); }
    void errLine(QStringView text) { err(QString(text + u'\n')); }

    // To be called once the command is done. With a kept write error, 0 and 1 become 2, while a
    // usage error stays 64 because the larger value wins.
    int finish(int status)
    {
        if (m_outError.isEmpty())
            return status;
        errLine(QString(OUTPUT_ERROR + m_outError));
        return std::max<int>(status, Unreadable);
    }

private:
    // Encodes the text as UTF-8 and flushes at once, so a full disk or closed pipe shows up at
    // this text and not unnoticed when the process exits.
    void write(std::FILE *f, QStringView text, bool isOut)
    {
        // After the first failure nothing more is sent, so the reader never gets output with a
        // hole in the middle, and the first error is the one reported.
        if (isOut && !m_outError.isEmpty())
            return;
        const QByteArray bytes = text.toUtf8();
        // Cleared so that lastWriteError cannot describe an error left over from an earlier call.
        errno = 0;
#ifdef Q_OS_WIN
        _doserrno = 0;
#endif
        // A short count or a failed flush both count as failure. The flush matters because fwrite
        // may only have filled the buffer. Empty text passes: 0 bytes asked for, 0 written.
        const bool written
            = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) == size_t(bytes.size())
              && std::fflush(f) == 0;
        // The text doubles as the failure flag: write and finish test only whether it is empty.
        if (!written && isOut)
            m_outError = lastWriteError();
    }

    Streams m_streams;
    QString m_outError;
};

// An argument as the system gave it: bytes on Linux, UTF-8 on Windows.
fs::path pathOf(const QByteArray &argument)
{
#ifdef Q_OS_WIN
    // Goes through a wide string because a narrow one would be read in the system's code page, not
    // as UTF-8.
    return fs::path(QString::fromUtf8(argument).toStdWString());
#else
    // The bytes are passed on undecoded, so a name that is not UTF-8 still opens the file it
    // belongs to.
    return fs::path(argument.toStdString());
#endif
}

fs::path pathOf(const QString &name)
{
    // For names built by the program itself, such as those unbundle makes; command arguments take
    // the byte overload.
    return pathOf(name.toUtf8());
}

// For messages only: what cannot be decoded shows as U+FFFD.
QString shown(const QByteArray &argument)
{
    return QString::fromUtf8(argument);
}

// Whether a stream is a regular file larger than maxBytes, which is known without reading it.
bool knownTooLarge(std::FILE *in, std::uint64_t maxBytes)
{
#ifdef Q_OS_WIN
    // The 64-bit variant, so that sizes past 2 GiB are seen as they are.
    struct _stat64 info
    {};
    return _fstat64(_fileno(in), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG
           && std::uint64_t(info.st_size) > maxBytes;
#else
    // A failed fstat, a pipe or a terminal gives false, which means "not known"; readInput then
    // enforces the limit while it reads.
    struct stat info
    {};
    return ::fstat(::fileno(in), &info) == 0 && S_ISREG(info.st_mode)
           && std::uint64_t(info.st_size) > maxBytes;
#endif
}

// Files are read as the program reads them: whole, and only when they are UTF-8.
TextRead readText(const QByteArray &path)
{
    // "-" stands for standard input; a file really named "-" can be given as "./-".
    if (path == "-")
        return readInput(stdin, HostOs::MAX_TEXT_FILE_BYTES);
    const HostOs::ReadResult r = HostOs::readTextFile(pathOf(path));
    if (!r.ok)
        return {false, {}, QString::fromStdString(r.message)};
    return {true, QByteArray(r.text.data(), qsizetype(r.text.size())), {}};
}

} // namespace

TextRead readInput(std::FILE *in, std::uint64_t maxBytes)
{
    // The same message as for a file, whether the size is known up front or found out while
    // reading.
    const TextRead tooLarge{false, {}, QString::fromUtf8(HostOs::TOO_LARGE_MESSAGE)};
    if (knownTooLarge(in, maxBytes))
        return tooLarge;
    // A pipe says nothing of its length: read in pieces, and stop one byte past the limit.
    std::string bytes;
    constexpr size_t PIECE = 1 << 16;
    for (;;) {
        const size_t had = bytes.size();
        // Grown before the read so that fread has room to write into, then cut back to what really
        // arrived.
        bytes.resize(had + PIECE);
        const size_t got = std::fread(bytes.data() + had, 1, PIECE, in);
        bytes.resize(had + got);
        // Tested after each piece, so the text never grows more than one piece (65536 bytes)
        // beyond maxBytes. A text of exactly maxBytes is accepted.
        if (bytes.size() > maxBytes)
            return tooLarge;
        // A short count means the end of the input or a read error; ferror below tells the two
        // apart.
        if (got < PIECE)
            break;
    }
    if (std::ferror(in))
        return {false, {}, STDIN_ERROR.toString()};
    // Checked on the whole text, since a character of several bytes may be split between two
    // pieces.
    if (!HostOs::isValidUtf8(bytes))
        return {false, {}, ENCODING_ERROR.toString()};
    return {true, QByteArray(bytes.data(), qsizetype(bytes.size())), {}};
}

namespace {

// Decides by name alone, with case ignored; the content is not looked at. Standard input, "-",
// therefore counts as a plot.
bool isBackupPath(const QByteArray &path)
{
    return shown(path).toLower().endsWith(fileExtension(FileKind::Backup));
}

// Reads a plot and writes it back through the serializer. Nothing reaches standard output unless
// the whole text was accepted.
int normalize(const QByteArrayList &args, Context &c)
{
    if (args.size() != 1) {
        c.err(USAGE);
        return Usage;
    }
    const TextRead read = readText(args[0]);
    if (!read.ok) {
        c.errLine(read.message);
        return Unreadable;
    }
    const PlotResult plot = parsePlot(read.text);
    if (!plot.ok()) {
        c.errLine(plot.errorMessage());
        return Refused;
    }
    c.out(serializePlot(*plot.doc));
    return Ok;
}

// Goes through all files even after a bad one, and the status is the worst result: a refused file
// (1), an unreadable one (2) and a good one give 2. The verdicts go to standard output, those for
// unreadable files included.
int check(const QByteArrayList &args, Context &c)
{
    if (args.isEmpty()) {
        c.err(USAGE);
        return Usage;
    }
    int status = Ok;
    for (const QByteArray &path : args) {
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
        c.outLine(QString(shown(path) + u": " + verdict));
    }
    return status;
}

int sample(const QByteArrayList &args, Context &c)
{
    if (!args.isEmpty()) {
        c.err(USAGE);
        return Usage;
    }
    c.out(serializePlot(*buildSamplePlot()));
    return Ok;
}

// Takes args by value because the option is cut off the front. --theme is recognised only as the
// first word; further back it would be read as a file name.
int bundle(QByteArrayList args, Context &c)
{
    QString theme = u"day"_s;
    if (!args.isEmpty() && args[0] == "--theme") {
        if (args.size() < 2) {
            c.err(USAGE);
            return Usage;
        }
        theme = shown(args[1]);
        args = args.mid(2);
        if (std::find(std::begin(THEMES), std::end(THEMES), theme) == std::end(THEMES)) {
            c.err(USAGE);
            return Usage;
        }
    }
    if (args.isEmpty()) {
        c.err(USAGE);
        return Usage;
    }
    std::vector<BackupEntry> entries;
    // The first bad file ends the command. As the bundle is written after the loop, a failure
    // leaves standard output empty rather than holding part of a backup.
    for (const QByteArray &path : args) {
        const TextRead read = readText(path);
        if (!read.ok) {
            c.errLine(QString(shown(path) + u": " + read.message));
            return Unreadable;
        }
        PlotResult plot = parsePlot(read.text);
        if (!plot.ok()) {
            c.errLine(QString(shown(path) + u": " + plot.errorMessage()));
            return Refused;
        }
        // The absolute path keeps the entry independent of the folder the command was run from.
        // The document is moved out, so plot must not be used after this.
        entries.push_back({QDir::toNativeSeparators(QFileInfo(shown(path)).absoluteFilePath()),
                           false, std::move(plot.doc)});
    }
    c.out(writeBackupBundle(theme, QDateTime::currentDateTimeUtc(), entries));
    return Ok;
}

// Gives "message (system text)" for an error code that the caller has at hand.
QString withSystemText(QStringView message, int error)
{
    return message + u" ("_s + QString::fromStdString(HostOs::describeOsError(error)) + u')';
}

// Writes every plot it can; one that cannot be written is reported and the others still go out.
int unbundle(const QByteArrayList &args, Context &c)
{
    if (args.size() != 2) {
        c.err(USAGE);
        return Usage;
    }
    const TextRead read = readText(args[0]);
    if (!read.ok) {
        c.errLine(read.message);
        return Unreadable;
    }
    const BackupResult bundle = readBackupBundle(read.text);
    if (!bundle.ok()) {
        c.errLine(*bundle.error);
        return Refused;
    }
    const fs::path folder = pathOf(args[1]);
    std::error_code folderError;
    // A folder that already exists is no error here, and the error_code overload reports failure
    // through folderError instead of throwing.
    fs::create_directories(folder, folderError);
    if (folderError) {
        c.errLine(withSystemText(QString(FOLDER_ERROR + shown(args[1])), folderError.value()));
        return Unreadable;
    }
    // The same folder twice: folder holds the argument's own bytes for the file system,
    // shownFolder the decoded text for the printed paths.
    const QDir shownFolder(shown(args[1]));
    int status = Ok;
    for (const DocRef &doc : bundle.docs) {
        const QString base = plotFileBaseName(doc->title);
        const QByteArray bytes = serializePlot(*doc).toUtf8();
        bool settled = false;
        // Tries the plain name first, then " (2)", " (3)" and so on. Two plots with the same title
        // thus get separate files: the second finds the first one's name taken and moves on to "
        // (2)".
        for (int n = 1; n <= 10000 && !settled; ++n) {
            const QString name = plotFileName(base, n);
            const QString shownPath = QDir::toNativeSeparators(shownFolder.filePath(name));
            const HostOs::NewFileResult written = HostOs::writeNewFile(
                folder / pathOf(name), std::string_view(bytes.constData(), size_t(bytes.size())));
            switch (written.outcome) {
            // Leaves settled false, so the loop goes on to the next number; the other two outcomes
            // end the search for this plot.
            case HostOs::NewFileResult::Outcome::Taken:
                break;
            case HostOs::NewFileResult::Outcome::Written:
                c.outLine(shownPath);
                settled = true;
                break;
            case HostOs::NewFileResult::Outcome::Failed:
                c.errLine(withSystemText(QString(WRITE_ERROR + shownPath), written.error));
                // Plain assignment is enough, as Ok and Unreadable are the only values status
                // takes in this loop.
                status = Unreadable;
                settled = true;
                break;
            }
        }
        // Reached only when all 10000 candidate names were taken.
        if (!settled) {
            c.errLine(QString(WRITE_ERROR + base));
            status = Unreadable;
        }
    }
    return status;
}

// The card --from names: its identifier, else its event number ("#05"; "05" and "5" too, since
// a shell takes a word starting with "#" for a comment), the first in reading order.
CardRef findStartCard(const PlotDocument &doc, const QString &name)
{
    // An identifier wins over an event number and is looked up as typed, without trimming.
    if (const CardRef card = doc.cards.find(name))
        return card;
    const QString wanted = trimText(name);
    bool isNumber = false;
    const qint64 number = wanted.toLongLong(&isNumber);
    // toLongLong also takes a sign, so the digits are checked one by one: "5" and "05" count as
    // numbers, "+5" and "-5" do not. A number too large for 64 bits fails isNumber.
    const bool digitsOnly = isNumber && !wanted.isEmpty()
                            && std::all_of(wanted.begin(), wanted.end(),
                                           [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    // Both tests are made on one card before the next is looked at, so an earlier card that
    // matches by number comes before a later one that matches by text.
    for (const QString &id : cardsInReadingOrder(doc)) {
        const CardRef card = doc.cards.find(id);
        const QString eventNo = trimText(card->eventNo);
        // Matches the trimmed text exactly, which also covers event numbers that are not numbers
        // at all.
        if (eventNo == wanted)
            return card;
        if (digitsOnly && eventNo.startsWith(u'#')) {
            bool ok = false;
            // "5" finds "#05": the part after "#" reads as 5 and equals number. ok is tested after
            // the comparison because the conversion sets it.
            if (eventNo.mid(1).toLongLong(&ok) == number && ok)
                return card;
        }
    }
    return {};
}

// Writes one route with --from, otherwise one for each start card that routeStartCards gives. An
// unknown card is Refused, not a usage error.
int outline(const QByteArrayList &args, Context &c)
{
    std::optional<QByteArray> file;
    std::optional<QString> from;
    bool markdown = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Options may stand before or after the file. A second --from, or one without a value,
        // falls through to the usage error, whereas --format may be repeated and the last one
        // counts.
        if (args[i] == "--from" && i + 1 < args.size() && !from) {
            from = shown(args[++i]);
        } else if (args[i] == "--format" && i + 1 < args.size()
                   && (args[i + 1] == "markdown" || args[i + 1] == "text")) {
            markdown = args[++i] == "markdown";
        } else if (!file && (args[i] == "-" || !args[i].startsWith('-'))) {
            file = args[i];
        } else {
            c.err(USAGE);
            return Usage;
        }
    }
    if (!file) {
        c.err(USAGE);
        return Usage;
    }
    const TextRead read = readText(*file);
    if (!read.ok) {
        c.errLine(read.message);
        return Unreadable;
    }
    const PlotResult plot = parsePlot(read.text);
    if (!plot.ok()) {
        c.errLine(plot.errorMessage());
        return Refused;
    }
    // Refers into the document that plot holds, so plot must outlive the walks and the text built
    // below.
    const PlotDocument &doc = *plot.doc;
    QList<QString> starts;
    if (from) {
        const CardRef card = findStartCard(doc, *from);
        if (!card) {
            c.errLine(QString(NO_SUCH_CARD + *from));
            return Refused;
        }
        starts << card->id;
    } else {
        starts = routeStartCards(doc);
    }

    std::vector<RouteOutline> outlines;
    for (const QString &start : starts)
        outlines.push_back(walkRoute(doc, start));
    const QString text = markdown ? outlinesMarkdown(doc, outlines) : outlinesText(doc, outlines);
    c.out(text);
    return Ok;
}

// "file: group: #03、#07": one line per finding, the cards by event number, tags by name.
int lint(const QByteArrayList &args, Context &c)
{
    if (args.isEmpty()) {
        c.err(USAGE);
        return Usage;
    }
    int status = Ok;
    // A file that cannot be used is reported on standard error and skipped; the rest are still
    // checked.
    for (const QByteArray &path : args) {
        const TextRead read = readText(path);
        if (!read.ok) {
            c.errLine(QString(shown(path) + u": " + read.message));
            status = std::max<int>(status, Unreadable);
            continue;
        }
        const PlotResult plot = parsePlot(read.text);
        if (!plot.ok()) {
            c.errLine(QString(shown(path) + u": " + plot.errorMessage()));
            // Unreadable here, though other commands give Refused for a plot that does not parse:
            // in lint, status 1 means that there were findings.
            status = std::max<int>(status, Unreadable);
            continue;
        }
        const PlotDocument &doc = *plot.doc;
        for (const CheckFinding &finding : checkStory(doc).findings) {
            QStringList names;
            // The finding's identifiers are looked up without a check, so they must come from this
            // same document.
            for (const QString &id : finding.cardIds)
                names << routeCardName(*doc.cards.find(id));
            for (const QString &id : finding.tagIds)
                names << doc.tags.find(id)->name;
            // The cards of one repeated event number all carry it.
            if (finding.group == CheckGroup::DuplicateEventNo)
                names = names.mid(0, 1);
            c.outLine(QString(shown(path) + u": " + checkGroupLabel(finding.group) + u": "
                              + names.join(u'、')));
            // The larger value wins, so findings do not hide an earlier unreadable file: 2 stays
            // 2.
            status = std::max<int>(status, Refused);
        }
    }
    return status;
}

// Writes a new file, never over anything already there.
int writeNew(const QByteArray &target, const QString &text, Context &c)
{
    // Shared by both directions of canvas. A taken name is an error here, where unbundle would try
    // the next number, because the user chose this exact name.
    const QByteArray bytes = text.toUtf8();
    const HostOs::NewFileResult written = HostOs::writeNewFile(
        pathOf(target), std::string_view(bytes.constData(), size_t(bytes.size())));
    switch (written.outcome) {
    case HostOs::NewFileResult::Outcome::Written:
        c.outLine(shown(target));
        return Ok;
    case HostOs::NewFileResult::Outcome::Taken:
        c.errLine(QString(WRITE_ERROR + shown(target) + u" ("_s + FILE_EXISTS + u')'));
        return Unreadable;
    // Left to the common report below, the one case where written.error is used.
    case HostOs::NewFileResult::Outcome::Failed:
        break;
    }
    c.errLine(withSystemText(QString(WRITE_ERROR + shown(target)), written.error));
    return Unreadable;
}

int canvas(const QByteArrayList &args, Context &c)
{
    // Exactly three words: the direction, the input and the output. The input may be "-", but the
    // output is always the name of a new file.
    if (args.size() != 3 || (args[0] != "export" && args[0] != "import")) {
        c.err(USAGE);
        return Usage;
    }
    const TextRead read = readText(args[1]);
    if (!read.ok) {
        c.errLine(read.message);
        return Unreadable;
    }
    if (args[0] == "export") {
        const PlotResult plot = parsePlot(read.text);
        if (!plot.ok()) {
            c.errLine(plot.errorMessage());
            return Refused;
        }
        // drawnCardHeights is handed over as a function. It needs the card layout, for which main
        // starts a graphical application when the command is "canvas".
        return writeNew(args[2], exportCanvas(*plot.doc, boardCanvasPalette(), drawnCardHeights),
                        c);
    }
    // The new plot's title is taken from the input's file name, without the folder and the canvas
    // extension.
    QString title = QFileInfo(shown(args[1])).fileName();
    // The comparison uses a lowered copy while the cut is made on title itself, so the rest of the
    // name keeps its case.
    if (title.toLower().endsWith(fileExtension(FileKind::Canvas)))
        title.chop(fileExtension(FileKind::Canvas).size());
    const CanvasImport imported
        = importCanvas(QString::fromUtf8(read.text), title, boardCanvasPalette(),
                       isoUtcText(QDateTime::currentDateTimeUtc()), drawnCardHeights);
    if (!imported.ok()) {
        c.errLine(imported.error);
        return Refused;
    }
    const int status = writeNew(args[2], serializePlot(*imported.doc), c);
    // Only a note: the file has been written and the status stays Ok. It goes to standard error,
    // so standard output carries just the path.
    if (status == Ok && imported.adapted > 0)
        c.errLine(QString(CANVAS_ADAPTED + QString::number(imported.adapted)));
    return status;
}

// Draws a plot into a picture file, replacing what the file held.
int render(const QByteArrayList &args, Context &c)
{
    QByteArrayList files;
    QString theme = u"day"_s;
    double scale = PNG_UNIT_PIXELS;
    // Options may stand anywhere, and the last value given counts. An option without its value
    // must be the last word; it lands in files and is then turned down by the count or by the
    // output's extension.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray &a = args[i];
        if ((a == "--theme" || a == "--scale") && i + 1 < args.size()) {
            const QString value = shown(args[++i]);
            if (a == "--theme") {
                theme = value;
                if (std::find(std::begin(THEMES), std::end(THEMES), theme) == std::end(THEMES)) {
                    c.err(USAGE);
                    return Usage;
                }
            } else {
                bool ok = false;
                scale = value.toDouble(&ok);
                if (!ok || !std::isfinite(scale) || scale <= 0 || scale > 16) {
                    c.err(USAGE);
                    return Usage;
                }
            }
            continue;
        }
        files << a;
    }
    if (files.size() != 2) {
        c.err(USAGE);
        return Usage;
    }
    // The output's extension alone picks the format, with case ignored. "-" has none, so a picture
    // cannot be sent to standard output.
    const QString out = shown(files[1]).toLower();
    PictureFormat format = PictureFormat::Png;
    if (out.endsWith(u".png"))
        format = PictureFormat::Png;
    else if (out.endsWith(u".svg"))
        format = PictureFormat::Svg;
    else if (out.endsWith(u".pdf"))
        format = PictureFormat::Pdf;
    else {
        c.err(USAGE);
        return Usage;
    }
    const TextRead read = readText(files[0]);
    if (!read.ok) {
        c.errLine(read.message);
        return Unreadable;
    }
    const PlotResult plot = parsePlot(read.text);
    if (!plot.ok()) {
        c.errLine(QString(shown(files[0]) + u": " + plot.errorMessage()));
        return Refused;
    }
    const PlotPicture picture(plot.doc);
    // The picture is made in memory before the target is touched, so a failed drawing leaves an
    // earlier file as it was.
    const PictureBytes bytes = writePicture(picture, format, familyOfTheme(theme), scale);
    if (!bytes.ok()) {
        c.errLine(QString(WRITE_ERROR + shown(files[1]) + u" (" + bytes.error + u')'));
        return Unreadable;
    }
    // Unlike writeNew, this takes a name that is already in use, so drawing again updates the same
    // file.
    const HostOs::WriteResult written = HostOs::writeTextAtomic(
        pathOf(files[1]), std::string_view(bytes.bytes.constData(), size_t(bytes.bytes.size())),
        false);
    if (!written.ok) {
        c.errLine(QString(WRITE_ERROR + shown(files[1]) + u" ("
                          + QString::fromStdString(written.message) + u')'));
        return Unreadable;
    }
    return Ok;
}

int dispatch(const QByteArrayList &args, Context &c)
{
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // No arguments at all is a mistake, with status 64 on standard error; asking for help is a
        // success.
        if (args.isEmpty()) {
            c.err(USAGE);
            return Usage;
        }
        c.out(USAGE);
        return Ok;
    }
    const QByteArray &command = args[0];
    const QByteArrayList rest = args.mid(1);
    if (command == "normalize")
        return normalize(rest, c);
    if (command == "check")
        return check(rest, c);
    if (command == "sample")
        return sample(rest, c);
    if (command == "bundle")
        return bundle(rest, c);
    if (command == "unbundle")
        return unbundle(rest, c);
    // A command that draws or lays out cards must also be listed in main, which picks the
    // application type from the same first word.
    if (command == "render")
        return render(rest, c);
    if (command == "canvas")
        return canvas(rest, c);
    if (command == "outline")
        return outline(rest, c);
    if (command == "lint")
        return lint(rest, c);
    c.err(USAGE);
    return Usage;
}

} // namespace

// Works in a fixed order: replace characters, strip the ends, fall back to the default title, then
// guard device names. The fallback follows the stripping because a title such as "..." is empty
// only after it.
QString plotFileBaseName(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i];
        // A valid pair is copied whole, so the surrogate test below meets only unpaired halves.
        if (c.isHighSurrogate() && i + 1 < title.size() && title[i + 1].isLowSurrogate()) {
            name.append(c);
            name.append(title[++i]);
            continue;
        }
        const char16_t u = c.unicode();
        // A lone surrogate has no UTF-8 form that a file system would take.
        const bool reserved
            = u < 0x20 || u == 0x7f || c.isSurrogate() || QStringView(u"\\/:*?\"<>|").contains(c);
        name.append(reserved ? QChar(u'_') : c);
    }
    // Windows drops trailing dots and spaces; a leading dot hides the file on other systems.
    name = trimText(name);
    // Loops because dots and spaces may alternate: "Plan. ." loses ".", then the space, then "."
    // and ends as "Plan".
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    if (name.isEmpty())
        name = DEFAULT_PLOT_TITLE.toString();
    static constexpr QStringView DEVICES[] = {u"CON", u"PRN", u"AUX", u"NUL"};
    // Windows takes a device name even with an extension, so the part before the first dot is
    // compared, in capitals: "con.v2" becomes "_con.v2".
    const QString upper = name.section(u'.', 0, 0).toUpper();
    // COM and LPT count only with a single digit after them: "lpt1" gets the "_", "COM10" does
    // not.
    if (std::find(std::begin(DEVICES), std::end(DEVICES), upper) != std::end(DEVICES)
        || (upper.size() == 4 && (upper.startsWith(u"COM") || upper.startsWith(u"LPT"))
            && upper[3].isDigit()))
        name.prepend(u'_');
    return name;
}

QString plotFileName(const QString &base, int copy)
{
    const QString suffix
        = (copy > 1 ? u" (%1)"_s.arg(copy) : QString()) + fileExtension(FileKind::Plot);
    // The suffix is never shortened: copy 12 adds " (12)", which takes 5 more bytes from the base
    // than copy 1 does.
    const qsizetype budget = MAX_FILE_NAME_BYTES - suffix.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype cut = 0;
    while (cut < base.size()) {
        const char16_t u = base[cut].unicode();
        const bool pair
            = QChar::isHighSurrogate(u) && cut + 1 < base.size() && base[cut + 1].isLowSurrogate();
        // The UTF-8 length of the character: "a" takes 1 byte, "é" 2, "あ" 3 and a surrogate pair
        // 4.
        const qsizetype length = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // Stops before the first character that does not fit. With a budget of 250, a base of "あ"
        // keeps 83 characters (249 bytes), as the 84th would need 252.
        if (bytes + length > budget)
            break;
        bytes += length;
        // cut counts UTF-16 units, as left does, so a pair moves it by two and is never split.
        cut += pair ? 2 : 1;
    }
    return base.left(cut) + suffix;
}

int run(const QByteArrayList &args, const Streams &streams)
{
    Context context(streams);
    // The command runs before finish does, so finish sees a write error from any of its output.
    return context.finish(dispatch(args, context));
}

} // namespace Kasumiba::Cli
