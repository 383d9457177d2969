/*
 * Keeps the preview's files in memory over a key-value storage and uses timers in place of real
 * file access. File calls first pass through wait(), then work on the map that files() loads at
 * first use; storeFile() changes that map and writes all of it back as one JSON object. Picker
 * calls go through ask() to the registered dialog. Both routes leave a Deferred in a member list,
 * where the destructor can resolve it as cancelled. A call that resumes as cancelled has to return
 * without touching a member.
 */
#include "app/platform/previewplatform.h"

#include "app/model/jsonio.h"
#include "app/platform/deferred.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

#ifdef Q_OS_WIN
Result<std::optional<BatteryStatus>> readSystemBattery()
{
    using R = Result<std::optional<BatteryStatus>>;
    SYSTEM_POWER_STATUS status;
    if (!GetSystemPowerStatus(&status))
        return R::failure(u"battery status unavailable"_s);
    // 128: no system battery; 255: the status is unknown.
    if (status.BatteryFlag == 128 || status.BatteryFlag == 255 || status.BatteryLifePercent > 100)
        return R::success(std::nullopt);
    // Any ACLineStatus but 1 counts as not charging. A BatteryLifePercent of 20 gives the level
    // 0.2, which powerSaver() still takes as low.
    return R::success(BatteryStatus{status.ACLineStatus == 1, status.BatteryLifePercent / 100.0});
}
#else
QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file gives an empty string, which is no battery type and no number, so
    // readSystemBattery() skips such a supply.
    return QString::fromUtf8(file.read(256)).trimmed();
}

// The first supply of type "Battery" with a numeric capacity decides, and further batteries are
// not looked at. A missing folder lists nothing and so ends as no battery.
Result<std::optional<BatteryStatus>> readSystemBattery()
{
    using R = Result<std::optional<BatteryStatus>>;
    const QDir supplies(u"/sys/class/power_supply"_s);
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = supplies.filePath(name);
        if (readSmallFile(folder + u"/type"_s) != u"Battery")
            continue;
        bool ok = false;
        const int capacity = readSmallFile(folder + u"/capacity"_s).toInt(&ok);
        if (!ok)
            continue;
        // Plugged in counts as charging, also when full or held below a charge limit.
        const bool charging = readSmallFile(folder + u"/status"_s) != u"Discharging";
        return R::success(BatteryStatus{charging, std::clamp(capacity, 0, 100) / 100.0});
    }
    return R::success(std::nullopt);
}
#endif

} // namespace

BatteryReader systemBattery()
{
    return readSystemBattery;
}

PreviewPlatform::PreviewPlatform(Clock &clock, Scheduler &scheduler, FileKeyValueStore storage,
                                 BatteryReader battery)
    : m_clock(clock)
    , m_scheduler(scheduler)
    , m_storage(std::move(storage))
    , m_battery(std::move(battery))
{}

PreviewPlatform::~PreviewPlatform()
{
    // Pending calls are answered as cancelled. What resumes must not use the platform any
    // more, and a call made meanwhile (by a caller that goes on) is answered at once.
    m_closing = true;
    // Each entry is taken out before it is resolved and the loop starts again from begin(), since
    // resolving may resume a caller. `m_closing` keeps wait() from adding entries meanwhile, so
    // the loop ends.
    while (!m_waits.empty()) {
        const auto [handle, done] = *m_waits.begin();
        m_waits.erase(m_waits.begin());
        // The timer's callback holds `this`, so it must not run once the platform is gone.
        m_scheduler.cancel(handle);
        done.resolve(false);
    }
    for (const Deferred<std::optional<QString>> &answer : std::exchange(m_answers, {}))
        answer.resolve(std::nullopt);
}

QString PreviewPlatform::kind() const
{
    return u"browser"_s;
}

QCoro::Task<bool> PreviewPlatform::wait(qint64 ms)
{
    if (m_closing)
        co_return false;
    const Deferred<bool> done;
    // Shared because the callback is built before schedule() returns the handle it has to erase.
    const auto handle = std::make_shared<Scheduler::Handle>(0);
    *handle = m_scheduler.schedule(ms, [this, done, handle] {
        // Taken out before the caller resumes, so that the destructor finds only waits that are
        // still pending.
        m_waits.erase(*handle);
        done.resolve(true);
    });
    // Should the callback run inside schedule() itself, the handle is still 0 and nothing is
    // erased. Registering the wait afterwards would leave an entry that no callback removes.
    if (!done.isResolved())
        m_waits.emplace(*handle, done);
    // False when the platform went meanwhile: the caller must not touch it then.
    co_return co_await done;
}

QCoro::Task<std::optional<QString>> PreviewPlatform::ask(PreviewFileRequest request)
{
    if (!m_dialog || m_closing)
        co_return std::nullopt;
    const Deferred<std::optional<QString>> answer;
    // Answered requests leave the list only here, when the next request comes.
    std::erase_if(m_answers, [](const auto &pending) { return pending.isResolved(); });
    m_answers.push_back(answer);
    // The callback holds its own copy of the Deferred and not `this`, so a dialog that answers
    // late does not reach into the platform.
    m_dialog->request(request, [answer](std::optional<QString> path) { answer.resolve(path); });
    co_return co_await answer;
}

// Not coroutines themselves: GCC 12 destroys a temporary request inside a co_await twice.
QCoro::Task<std::optional<QString>> PreviewPlatform::pickSavePath(QString name, FileKind kind)
{
    return ask({PreviewFileRequest::Kind::Save, kind, std::move(name)});
}

QCoro::Task<std::optional<QString>> PreviewPlatform::pickOpenPath(FileKind kind)
{
    return ask({PreviewFileRequest::Kind::Open, kind, {}});
}

QCoro::Task<Result<QString>> PreviewPlatform::readFile(QString path)
{
    // The injected delay belongs to whichever read starts next, not to the one that ends next.
    const qint64 extra = std::exchange(m_faults.nextReadDelayMs, 0);
    // An injected 500 makes this read wait 60 + 500 = 560 ms; a negative value adds nothing.
    QCoro::Task<bool> waiting = wait(PREVIEW_READ_DELAY_MS + std::max<qint64>(0, extra));
    if (!co_await std::move(waiting))
        co_return Result<QString>::failure(PLATFORM_CALL_CANCELLED.toString());
    // Looked up after the wait, so the read sees what was stored while it waited.
    const auto it = files().constFind(path);
    if (it == files().cend())
        co_return Result<QString>::failure(PREVIEW_FILE_NOT_FOUND.toString());
    if (it->bytes)
        co_return Result<QString>::failure(PREVIEW_NOT_TEXT.toString());
    co_return Result<QString>::success(it->text);
}

QCoro::Task<Result<void>> PreviewPlatform::writeFile(QString path, QString text)
{
    QCoro::Task<bool> waiting = wait(PREVIEW_WRITE_DELAY_MS);
    if (!co_await std::move(waiting))
        co_return Result<void>::failure(PLATFORM_CALL_CANCELLED.toString());
    // Taken after the delay, unlike the read delay: the fault hits the first write of either kind
    // whose wait ends, and is then cleared. The stored file stays as it was.
    if (std::exchange(m_faults.failNextWrite, false))
        co_return Result<void>::failure(PREVIEW_INJECTED_WRITE_FAILURE.toString());
    // The 0 only fills the field; storeFile() sets the time.
    storeFile(path, {text, 0, std::nullopt});
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> PreviewPlatform::writeBinaryFile(QString path, QByteArray bytes)
{
    QCoro::Task<bool> waiting = wait(PREVIEW_WRITE_DELAY_MS);
    if (!co_await std::move(waiting))
        co_return Result<void>::failure(PLATFORM_CALL_CANCELLED.toString());
    if (std::exchange(m_faults.failNextWrite, false))
        co_return Result<void>::failure(PREVIEW_INJECTED_WRITE_FAILURE.toString());
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping it
    // for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is lazy: turning it into a QString does the decoding, so hasError()
    // tells something only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        storeFile(path, {QString(), 0, std::move(bytes)});
    else
        storeFile(path, {std::move(text), 0, std::nullopt});
    co_return Result<void>::success();
}

QCoro::Task<Result<std::optional<QString>>> PreviewPlatform::loadSession()
{
    const FileKeyValueStore::ReadResult stored = m_storage.get(PREVIEW_SESSION_KEY.toString());
    if (stored.status == FileKeyValueStore::ReadStatus::Found)
        co_return Result<std::optional<QString>>::success(stored.value);
    // The copy that saveSession() kept in this run, or none when nothing was saved yet; neither
    // case is a failure.
    co_return Result<std::optional<QString>>::success(m_session);
}

QCoro::Task<Result<void>> PreviewPlatform::saveSession(QString text)
{
    m_session = text;
    m_storage.put(PREVIEW_SESSION_KEY.toString(), text);
    co_return Result<void>::success();
}

QCoro::Task<Result<bool>> PreviewPlatform::powerSaver()
{
    // An empty reader counts as a system without battery.
    const Result<std::optional<BatteryStatus>> battery
        = m_battery ? m_battery() : Result<std::optional<BatteryStatus>>::success(std::nullopt);
    if (!battery.ok())
        co_return Result<bool>::failure(battery.error());
    const std::optional<BatteryStatus> &status = battery.value();
    // Discharging at 20 % gives true; 21 %, charging or no battery gives false.
    co_return Result<bool>::success(status && !status->charging && status->level <= 0.2);
}

bool PreviewPlatform::samePath(const QString &a, const QString &b) const
{
    // Exact and case-sensitive, just as the keys of the file map are compared.
    return a == b;
}

QString PreviewPlatform::baseName(const QString &path) const
{
    // Without a separator both searches give -1, and mid(0) keeps the whole path.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QString name = path.mid(slash + 1);
    // At most one extension is cut, in any case of letters: "a/b.Kasumiba.json" gives "b", and
    // "b.kasumiba.kasumiba.json" gives "b.kasumiba".
    for (const QStringView extension : {u".kasumiba.json", u".kasumiba"}) {
        if (name.endsWith(extension, Qt::CaseInsensitive)) {
            name.chop(extension.size());
            break;
        }
    }
    return name;
}

QMap<QString, PreviewPlatform::StoredFile> &PreviewPlatform::files()
{
    if (m_files)
        return *m_files;
    // Set before anything is read, so that missing or malformed content leaves an empty map and is
    // not parsed again at each call.
    m_files.emplace();
    const FileKeyValueStore::ReadResult stored = m_storage.get(PREVIEW_VFS_KEY.toString());
    if (stored.status != FileKeyValueStore::ReadStatus::Found)
        return *m_files;
    const std::optional<Json> root = parseJson(stored.value);
    if (!root || !root->isObject())
        return *m_files;
    for (const JsonMember &member : root->toObject().members()) {
        if (!member.second.isObject())
            continue;
        const JsonObject &entry = member.second.toObject();
        const Json *text = entry.find(u"text");
        const Json *base64 = entry.find(u"base64");
        const Json *modified = entry.find(u"modified");
        // The finite check comes first because converting NaN or infinity to an integer is
        // undefined. An entry without a usable time gets 0.
        const qint64 time
            = modified && modified->isFiniteNumber() ? qint64(modified->toNumber()) : 0;
        // When an entry has both forms, the text wins.
        if (text && text->isString()) {
            m_files->insert(member.first, {text->toString(), time, std::nullopt});
        } else if (base64 && base64->isString()) {
            // Strict decoding: an entry with invalid base64 is left out rather than kept with
            // damaged bytes.
            auto bytes = QByteArray::fromBase64Encoding(base64->toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
            if (bytes)
                m_files->insert(member.first, {QString(), time, std::move(*bytes)});
        }
    }
    return *m_files;
}

void PreviewPlatform::storeFile(const QString &path, StoredFile file)
{
    file.modified = m_clock.now();
    // Goes through files() so that the stored files are loaded before the new one joins them.
    // Without that, the write below would replace them all, and `m_files` might be unset.
    files().insert(path, std::move(file));
    JsonWriter writer(0);
    writer.beginObject();
    for (auto it = m_files->cbegin(); it != m_files->cend(); ++it) {
        writer.key(it.key());
        writer.beginObject();
        if (it->bytes)
            writer.member(u"base64", QString::fromLatin1(it->bytes->toBase64()));
        else
            writer.member(u"text", it->text);
        // A double holds whole numbers exactly up to 2^53.
        writer.member(u"modified", double(it->modified));
        writer.endObject();
    }
    writer.endObject();
    // A refused write changes nothing in memory: the files stay usable for this run.
    m_storage.put(PREVIEW_VFS_KEY.toString(), writer.take());
}

std::vector<PreviewFileEntry> PreviewPlatform::listFiles()
{
    std::vector<PreviewFileEntry> entries;
    for (auto it = files().cbegin(); it != files().cend(); ++it)
        entries.push_back({it.key(), it.key().mid(it.key().lastIndexOf(u'/') + 1), it->modified});
    // Stable, so files with equal times stay in the map's order by path.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PreviewFileEntry &a, const PreviewFileEntry &b) {
                         return a.modified > b.modified;
                     });
    return entries;
}

void PreviewPlatform::putFile(const QString &path, const QString &text)
{
    storeFile(path, {text, 0, std::nullopt});
}

std::optional<QByteArray> PreviewPlatform::fileBytes(const QString &path)
{
    const auto it = files().constFind(path);
    if (it == files().cend())
        return std::nullopt;
    return it->bytes ? *it->bytes : it->text.toUtf8();
}

} // namespace Kasumiba
