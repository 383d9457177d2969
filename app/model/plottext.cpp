/*
 * Makes the small texts of the model: fresh identifiers, event numbers, trimmed strings and UTC
 * timestamps. The functions stand alone; the only state kept between calls is the atomic counter
 * inside makeId, so threads that call it at once draw from one sequence.
 */
#include "app/model/plottext.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <atomic>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

QString base36(quint64 n)
{
    return QString::number(n, 36);
}

bool isTrimSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

QString makeId(QStringView prefix)
{
    static std::atomic<quint32> counter{0};
    quint32 old = counter.load();
    quint32 next;
    // A failed exchange reloads old, so next is worked out again and no step is handed out twice
    // before the counter wraps from 999,999 to 0.
    do {
        next = (old + 1) % 1'000'000;
    } while (!counter.compare_exchange_weak(old, next));
    static constexpr char16_t digits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
    QString random(6, Qt::Uninitialized);
    for (QChar &c : random)
        c = QChar(digits[QRandomGenerator::global()->bounded(36)]);
    return prefix + u'_' + base36(quint64(QDateTime::currentMSecsSinceEpoch())) + base36(next)
           + random;
}

QString formatEventNo(qint64 n)
{
    QString digits = QString::number(n);
    // A negative number is not padded: -7 gives "#-7".
    if (n >= 0 && digits.size() < 2)
        digits.prepend(u'0');
    return u'#' + digits;
}

QString trimText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1].unicode()))
        --end;
    // Blank text leaves begin equal to end and gives an empty string.
    return text.mid(begin, end - begin).toString();
}

QString isoUtcText(const QDateTime &time)
{
    // The Z is quoted literal text, so the conversion to UTC has to come first.
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s);
}

} // namespace Kasumiba
