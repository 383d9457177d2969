/*
 * Checks the host's commands by calling HostCommands::run directly, with no channel or event loop
 * between. Before each test, init() makes a fresh home folder and points the environment at it,
 * and the tests then compare both the results and the files left behind. Settings decide where
 * sessions live: by default in the data folder, with an older location as a read-only fallback,
 * and in QA mode in the given folder alone. Error texts are compared word for word, so a change of
 * wording in the host has to be repeated here.
 */
#include "host/hostcommands.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Kasumiba::Host;
using namespace Qt::StringLiterals;

namespace {

// Only the start of the message: the tests append the cause and the closing full-width bracket.
const QString READ_FAILED = u"ファイルを読み込めませんでした（"_s;
const QString NOT_UTF8 = u"ファイルの文字コードが正しくありません。"_s;
const QString FOLDER_MISSING = u"保存先のフォルダが見つかりません。"_s;

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders, which the tests need for the legacy file, as init() makes
    // none below the home.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Returns from this helper only: on failure the test is marked as failed, but its caller runs
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one give the same result here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

HostSettings qaSettings(const QString &folder)
{
    HostSettings settings;
    settings.qaMode = true;
    settings.qaDir = toFsPath(folder);
    settings.qaDirText = folder;
    return settings;
}

} // namespace

class tst_HostCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function, and again for each data row, so rows do not
    // see each other's files.
    void init();
    void refusals_data();
    void refusals();
    void readText_data();
    void readText();
    void readFailures();
    void refusedPaths_data();
    void refusedPaths();
    void writeTextAtomic();
    void writeBytesAtomic_data();
    void writeBytesAtomic();
    void sessionAndLegacyFallback();
    void sessionInQaFolder();
    void dataFolderFailure();
    void startupFiles();
    void modeCommands();
    void olderInstanceRunning_data();
    void olderInstanceRunning();

private:
    // A home of its own for every test, so that session files never touch the real one.
    std::unique_ptr<QTemporaryDir> m_home;
    // Follows from XDG_DATA_HOME as init() sets it. The folder does not exist at first; the
    // commands have to create it.
    QString dataFolder() const { return m_home->filePath(u"data/Velmora/Kasumiba"_s); }
    QString legacyFile() const
    {
        return m_home->filePath(u"config/com.velmora.kasumiba.desktop/session.json"_s);
    }
};

void tst_HostCommands::init()
{
    // Replacing the pointer deletes the previous test's folder with its contents.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before a test builds its HostCommands, and set anew each time, so a test may change a
    // variable without restoring it.
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_DATA_HOME", m_home->filePath(u"data"_s).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(u"config"_s).toUtf8());
}

void tst_HostCommands::refusals_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("arguments");
    // Empty when the call is to be accepted.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("unknown command")
        << u"delete_everything"_s << QJsonObject() << u"unknown command \"delete_everything\""_s;
    QTest::newRow("missing path") << u"read_text"_s << QJsonObject()
                                  << u"command read_text: missing argument \"path\""_s;
    QTest::newRow("path not a string")
        << u"read_text"_s << QJsonObject{{u"path"_s, 3}}
        << u"command read_text: argument \"path\" must be a string"_s;
    QTest::newRow("missing text") << u"write_text_atomic"_s << QJsonObject{{u"path"_s, u"a"_s}}
                                  << u"command write_text_atomic: missing argument \"text\""_s;
    QTest::newRow("missing base64") << u"write_bytes_atomic"_s << QJsonObject{{u"path"_s, u"a"_s}}
                                    << u"command write_bytes_atomic: missing argument \"base64\""_s;
    QTest::newRow("base64 not a string")
        << u"write_bytes_atomic"_s << QJsonObject{{u"path"_s, u"a"_s}, {u"base64"_s, 12}}
        << u"command write_bytes_atomic: argument \"base64\" must be a string"_s;
    // The key is present but holds JSON null, so the complaint is about the type and not about a
    // missing argument.
    QTest::newRow("null text") << u"save_session"_s << QJsonObject{{u"text"_s, QJsonValue()}}
                               << u"command save_session: argument \"text\" must be a string"_s;
    QTest::newRow("no arguments needed") << u"power_saver"_s << QJsonObject() << QString();
    QTest::newRow("extra arguments ignored")
        << u"qa_mode_dir"_s << QJsonObject{{u"x"_s, 1}} << QString();
}

void tst_HostCommands::refusals()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, refusal);
    QCOMPARE(HostCommands::refusal(command, arguments), refusal);
    // run() has to make the same check itself, with the same text. Accepted calls are not run
    // here.
    if (!refusal.isEmpty()) {
        const CommandResult result = HostCommands(HostSettings()).run(command, arguments);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, refusal);
    }
    // All nine are run somewhere in this class. Adding or removing a command fails here until the
    // number is changed.
    QCOMPARE(HostCommands::names().size(), 9);
}

void tst_HostCommands::readText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << QByteArray() << QString();
    // The three bytes of the mark become the single character U+FEFF; a decoder that strips it
    // would return just "{}".
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF{}") << QString(QChar(0xFEFF)) + u"{}"_s;
    QTest::newRow("line endings kept") << QByteArray("a\r\nb") << u"a\r\nb"_s;
    QTest::newRow("japanese") << u"霞場"_s.toUtf8() << u"霞場"_s;
}

void tst_HostCommands::readText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = m_home->filePath(u"plot.kasumiba"_s);
    writeFile(path, bytes);
    const CommandResult result
        = HostCommands(HostSettings()).run(u"read_text"_s, {{u"path"_s, path}});
    QVERIFY(result.ok);
    // An empty file must give an empty string and not null, which the comparison of texts alone
    // would not tell apart.
    QVERIFY(result.value.isString());
    QCOMPARE(result.value.toString(), text);
}

void tst_HostCommands::readFailures()
{
    const HostCommands commands{HostSettings()};
    // 0x83 cannot begin a character in UTF-8, so the read has to fail instead of returning
    // replacement characters.
    writeFile(m_home->filePath(u"sjis.txt"_s), QByteArray("\x83\x76\x83\x8D"));
    QCOMPARE(commands.run(u"read_text"_s, {{u"path"_s, m_home->filePath(u"sjis.txt"_s)}}).error,
             NOT_UTF8);
    QCOMPARE(commands.run(u"read_text"_s, {{u"path"_s, m_home->filePath(u"none"_s)}}).error,
             u"ファイルを読み込めませんでした（No such file or directory (os error 2)）"_s);
    // A folder keeps the system's own message and is not reported as "not a regular file", as a
    // FIFO is.
    QCOMPARE(commands.run(u"read_text"_s, {{u"path"_s, m_home->path()}}).error,
             READ_FAILED + u"Is a directory (os error 21)）"_s);
}

void tst_HostCommands::refusedPaths_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name"); // in the home folder; the QA folder for load_session
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("error");
    // The literal carries its length, so the NUL and the text after it stay in the string; built
    // from a bare pointer, it would end at "a".
    const QString nulName = u"a\0b.kasumiba"_s;
    QTest::newRow("read: NUL in the path")
        << u"read_text"_s << nulName << false << READ_FAILED + u"path contains a NUL character）"_s;
    QTest::newRow("write: NUL in the path")
        << u"write_text_atomic"_s << nulName << false
        << u"保存できませんでした（path contains a NUL character）"_s;
    // Opening a FIFO without a writer would block the host's worker for good.
    QTest::newRow("read: FIFO") << u"read_text"_s << u"fifo.kasumiba"_s << true
                                << READ_FAILED + u"not a regular file）"_s;
    // load_session takes no path. It finds the FIFO because the QA folder is the home folder and
    // the FIFO has the session file's name.
    QTest::newRow("session: FIFO") << u"load_session"_s << u"session.json"_s << true
                                   << READ_FAILED + u"not a regular file）"_s;
}

void tst_HostCommands::refusedPaths()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    QFETCH(QString, error);
    const QString path = m_home->filePath(name);
    // What a path cut at its NUL would name.
    writeFile(m_home->filePath(u"a"_s), "before the NUL");
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const HostCommands commands{qaSettings(m_home->path())};
    // Every command gets both arguments, since those it does not need are ignored.
    const CommandResult result = commands.run(command, {{u"path"_s, path}, {u"text"_s, u"new"_s}});
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    QCOMPARE(readFile(m_home->filePath(u"a"_s)), QByteArray("before the NUL"));
    // QDir::System makes the listing include FIFOs. The count is 1 for the NUL rows and 2 for the
    // FIFO rows, so the refused call has left no new file, backup or temporary file.
    QCOMPARE(QDir(m_home->path()).entryList(QDir::Files | QDir::System).size(), 1 + int(fifo));
}

void tst_HostCommands::writeTextAtomic()
{
    const HostCommands commands{HostSettings()};
    // The name is not ASCII, so the path's encoding is tested along with the contents.
    const QString path = m_home->filePath(u"霞.kasumiba"_s);
    const auto write = [&](const QString &target, const QString &text) {
        return commands.run(u"write_text_atomic"_s, {{u"path"_s, target}, {u"text"_s, text}});
    };
    CommandResult result = write(path, u"一"_s);
    QVERIFY(result.ok);
    // A successful write has nothing to report, so its value is null.
    QVERIFY(result.value.isNull());
    QCOMPARE(readFile(path), u"一"_s.toUtf8());
    QVERIFY(write(path, u"二"_s).ok);
    QCOMPARE(readFile(path), u"二"_s.toUtf8());
    // The second write keeps what it replaces: the first text is now in the .bak file and the
    // second in the file itself.
    QCOMPARE(readFile(path + u".bak"_s), u"一"_s.toUtf8());

    // The parent folder does not exist, and a write must refuse instead of creating it.
    result = write(m_home->filePath(u"gone/x.kasumiba"_s), u"x"_s);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, FOLDER_MISSING);
}

// Every failure leaves the previous file and its copy as they were.
void tst_HostCommands::writeBytesAtomic_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base64");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QByteArray>("written"); // empty when the write fails
    QTest::addColumn<QString>("error");
    // The length is given because the data contains a NUL: without it only the first 8 of the 10
    // bytes would be taken.
    const QByteArray binary("\x89PNG\r\n\x1A\n\0\xFF", 10);
    const QString notBase64 = u"保存できませんでした（the data is not valid base64）"_s;
    QTest::newRow("binary bytes") << u"霞.png"_s << QString::fromLatin1(binary.toBase64()) << false
                                  << binary << QString();
    // Empty text is valid base64 for no bytes. This write succeeds and leaves an empty file, so
    // success is told by the empty error and not by the written column.
    QTest::newRow("no bytes") << u"霞.png"_s << QString() << false << QByteArray() << QString();
    // Three characters do not make up a full group of four, and there is no padding.
    QTest::newRow("bad length") << u"霞.png"_s << u"AAA"_s << false << QByteArray() << notBase64;
    // The length is right, but "-" and "_" belong to the URL variant of base64; the standard
    // alphabet has "+" and "/" in their place.
    QTest::newRow("address-safe alphabet")
        << u"霞.png"_s << u"-_-_"_s << false << QByteArray() << notBase64;
    // Both halves are valid by themselves, so the newline alone causes the refusal: it must not be
    // skipped.
    QTest::newRow("line breaks") << u"霞.png"_s << u"AAAA\nAAAA"_s << false << QByteArray()
                                 << notBase64;
    // Four characters long, so a check of the length alone would let it through.
    QTest::newRow("not Latin-1") << u"霞.png"_s << u"AAA霞"_s << false << QByteArray() << notBase64;
    QTest::newRow("missing folder")
        << u"gone/霞.png"_s << u"AAAA"_s << false << QByteArray() << FOLDER_MISSING;
    // The base64 is valid here, so the error must come from the file system.
    QTest::newRow("read-only folder")
        << u"霞.png"_s << u"AAAA"_s << true << QByteArray()
        << u"保存できませんでした（Permission denied (os error 13)）"_s;
}

void tst_HostCommands::writeBytesAtomic()
{
    QFETCH(QString, name);
    QFETCH(QString, base64);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QByteArray, written);
    QFETCH(QString, error);
    // Permission bits do not stop root, so the write would succeed and the row would fail.
    if (readOnlyFolder && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    // Always the file in the home folder, even when the row writes to another name, so the
    // missing-folder row also shows that this file stays untouched.
    const QString path = m_home->filePath(u"霞.png"_s);
    writeFile(path, "old");
    writeFile(path + u".bak"_s, "older");
    // Owner execute stays set so that files inside can still be reached; without owner write no
    // entry can be created or renamed.
    if (readOnlyFolder)
        QFile::setPermissions(m_home->path(), QFile::ReadOwner | QFile::ExeOwner);
    const CommandResult result
        = HostCommands(HostSettings())
              .run(u"write_bytes_atomic"_s,
                   {{u"path"_s, m_home->filePath(name)}, {u"base64"_s, base64}});
    // Restored before the first comparison, because a failing one returns at once and the
    // temporary folder could then not be emptied.
    if (readOnlyFolder)
        QFile::setPermissions(m_home->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(readFile(path), result.ok ? written : QByteArray("old"));
    // A success moves "old" into the copy and drops "older"; a failure leaves "old" and "older"
    // where they were.
    QCOMPARE(readFile(path + u".bak"_s), result.ok ? QByteArray("old") : QByteArray("older"));
    // The temporary file beside the target must be gone after a failure as well as after a
    // success.
    QVERIFY(!QFileInfo::exists(path + u".tmp-save"_s));
}

void tst_HostCommands::sessionAndLegacyFallback()
{
    const HostCommands commands{HostSettings()};
    // Nothing stored anywhere: null, not an empty text, and the data folder now exists.
    CommandResult result = commands.run(u"load_session"_s, {});
    QVERIFY(result.ok);
    QVERIFY(result.value.isNull());
    QVERIFY(QFileInfo(dataFolder()).isDir());

    // There is no current session file yet, which is the one case where this older file is used.
    writeFile(legacyFile(), QByteArray("{\"legacy\":true}"));
    result = commands.run(u"load_session"_s, {});
    QCOMPARE(result.value.toString(), u"{\"legacy\":true}"_s);

    QVERIFY(commands.run(u"save_session"_s, {{u"text"_s, u"{\"now\":1}"_s}}).ok);
    QCOMPARE(readFile(dataFolder() + u"/session.json"_s), QByteArray("{\"now\":1}"));
    QCOMPARE(commands.run(u"load_session"_s, {}).value.toString(), u"{\"now\":1}"_s);
    // The legacy file is only ever read.
    QCOMPARE(readFile(legacyFile()), QByteArray("{\"legacy\":true}"));

    QVERIFY(commands.run(u"save_session"_s, {{u"text"_s, u"{\"now\":2}"_s}}).ok);
    // The second save replaced the first, yet no .bak file appears, unlike with write_text_atomic.
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files), QStringList{u"session.json"_s});

    // A current file that cannot be read is the answer; the fallback is not consulted then.
    writeFile(dataFolder() + u"/session.json"_s, QByteArray("\xFF"));
    QCOMPARE(commands.run(u"load_session"_s, {}).error, NOT_UTF8);
}

void tst_HostCommands::sessionInQaFolder()
{
    const QString qa = m_home->filePath(u"qa/run 1"_s); // created on first use
    const HostCommands commands{qaSettings(qa)};
    // Put in place so that the null below shows the file was passed over, not merely absent.
    writeFile(legacyFile(), QByteArray("{\"legacy\":true}"));
    QVERIFY(commands.run(u"load_session"_s, {}).value.isNull()); // no legacy fallback in QA mode
    QVERIFY(QFileInfo(qa).isDir());
    QVERIFY(commands.run(u"save_session"_s, {{u"text"_s, u"{}"_s}}).ok);
    QCOMPARE(readFile(qa + u"/session.json"_s), QByteArray("{}"));
    QCOMPARE(commands.run(u"load_session"_s, {}).value.toString(), u"{}"_s);
    // Neither loading nor saving in QA mode may create the normal data folder.
    QVERIFY(!QFileInfo::exists(dataFolder()));
}

void tst_HostCommands::dataFolderFailure()
{
    // The data folder would have to be made below a plain file.
    writeFile(m_home->filePath(u"blocker"_s), "x");
    qputenv("XDG_DATA_HOME", m_home->filePath(u"blocker"_s).toUtf8());
    const HostCommands commands{HostSettings()};
    // The system's message comes alone here, without the Japanese sentence that wraps read and
    // write failures.
    const QString plain = u"Not a directory (os error 20)"_s;
    QCOMPARE(commands.run(u"load_session"_s, {}).error, plain);
    QCOMPARE(commands.run(u"save_session"_s, {{u"text"_s, u"{}"_s}}).error, plain);
}

void tst_HostCommands::startupFiles()
{
    HostSettings settings;
    // Only names ending in ".kasumiba" count, in any letter case. That drops "notes.txt",
    // "b.kasumiba-backup" and the program's own path, which has no dot before the name. The rest
    // keep their order and spelling, backslash included.
    settings.arguments = {u"/opt/kasumiba"_s, u"notes.txt"_s, u"Plot.KASUMIBA"_s,
                          u"b.kasumiba-backup"_s, u"..\\x.kasumiba"_s};
    const CommandResult result = HostCommands(settings).run(u"startup_files"_s, {});
    QVERIFY(result.ok);
    QCOMPARE(result.value.toArray(), (QJsonArray{u"Plot.KASUMIBA"_s, u"..\\x.kasumiba"_s}));
    // With no arguments at all the answer is an empty array, not null.
    QCOMPARE(HostCommands(HostSettings()).run(u"startup_files"_s, {}).value.toArray(),
             QJsonArray());
}

void tst_HostCommands::modeCommands()
{
    const HostCommands normal{HostSettings()};
    QCOMPARE(normal.run(u"qa_mode_dir"_s, {}).value, QJsonValue(QJsonValue::Null));
    // The value depends on the machine running the test, so only its type is checked.
    QVERIFY(normal.run(u"power_saver"_s, {}).value.isBool());

    const HostCommands qa{qaSettings(u"/tmp/霞 qa"_s)};
    QCOMPARE(qa.run(u"qa_mode_dir"_s, {}).value, QJsonValue(u"/tmp/霞 qa"_s));

    qputenv("KASUMIBA_QA_DIR", "");
    const HostSettings fromEnvironment = HostSettings::fromEnvironment({});
    // Unset before the checks: a failing one returns early and would leave the variable to later
    // tests.
    qunsetenv("KASUMIBA_QA_DIR");
    QVERIFY(fromEnvironment.qaMode); // an empty value counts as set
    QCOMPARE(HostCommands(fromEnvironment).run(u"qa_mode_dir"_s, {}).value, QJsonValue(u""_s));
}

void tst_HostCommands::olderInstanceRunning_data()
{
    const QByteArray own = QByteArray::number(QCoreApplication::applicationPid());
    // Needs only to differ from this process's own number; no such process has to exist.
    const QByteArray other = QByteArray::number(QCoreApplication::applicationPid() + 1);
    QTest::addColumn<bool>("qaMode");
    QTest::addColumn<bool>("listed"); // false: the system could not be asked
    // Lines of quoted fields, the program's name and then its process number, as the injected
    // function returns them.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("running");
    QTest::newRow("another copy") << false << true << "\"kasumiba\",\"" + other + "\"\n" << true;
    QTest::newRow("only this copy") << false << true << "\"kasumiba\",\"" + own + "\"\n" << false;
    QTest::newRow("none") << false << true << QByteArray() << false;
    // When the system cannot be asked, the command still succeeds and answers that no other copy
    // runs.
    QTest::newRow("no list") << false << false << QByteArray() << false;
    QTest::newRow("QA mode does not look") << true << true << "\"kasumiba\",\"" + other + "\"\n"
                                           << false;
}

void tst_HostCommands::olderInstanceRunning()
{
    QFETCH(bool, qaMode);
    QFETCH(bool, listed);
    QFETCH(QByteArray, list);
    QFETCH(bool, running);
    QStringList asked;
    // The second argument stands in for the query to the system, so the outcome does not depend on
    // which processes are running. It also records each name it is asked for.
    const HostCommands commands(qaMode ? qaSettings(m_home->path()) : HostSettings(),
                                [&](std::string_view image) -> std::optional<std::string> {
                                    asked
                                        << QString::fromUtf8(image.data(), qsizetype(image.size()));
                                    if (!listed)
                                        return std::nullopt;
                                    return list.toStdString();
                                });
    const CommandResult result = commands.run(u"older_instance_running"_s, {});
    QVERIFY(result.ok);
    QCOMPARE(result.value, QJsonValue(running));
    // Outside QA mode there must be exactly one query. In QA mode there must be none: that row's
    // list names another process, so false has to come from not looking.
    QCOMPARE(asked, qaMode ? QStringList() : QStringList{u"kasumiba"_s});
}

QTEST_GUILESS_MAIN(tst_HostCommands)
#include "tst_hostcommands.moc"
