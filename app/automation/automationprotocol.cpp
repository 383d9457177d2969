/*
 * Turns request lines into checked AutomationRequest values and answers back into lines of JSON.
 * AutomationLineReader collects bytes and gives out one line at a time, parseAutomationRequest
 * takes such a line through size, encoding, JSON, id, op and then the members of that op, and the
 * answer functions echo the id beside a result or an error. The order of the checks decides how
 * much a refusal can tell: before the text is known to be a JSON object it is fatal, and before
 * the id is accepted it carries none.
 */
#include "app/automation/automationprotocol.h"

#include "app/model/jsonio.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace Kasumiba {

namespace {

struct OpName
{
    QStringView name;
    AutomationRequest::Op op;
};

constexpr OpName OP_NAMES[] = {
    {u"state", AutomationRequest::Op::State}, {u"ui", AutomationRequest::Op::Ui},
    {u"call", AutomationRequest::Op::Call},   {u"find", AutomationRequest::Op::Find},
    {u"grab", AutomationRequest::Op::Grab},   {u"quit", AutomationRequest::Op::Quit},
};

// The parse gets no request, so its `ok()` is false. The defaults suit a refusal made before the
// id is known, after which the stream may go on.
AutomationParse refused(QString error, Json id = {}, bool fatal = false)
{
    AutomationParse parse;
    parse.id = std::move(id);
    parse.error = std::move(error);
    parse.fatal = fatal;
    return parse;
}

// A string member that must be there.
const QString *requiredString(const JsonObject &object, QStringView key, QString *error)
{
    const Json *value = object.find(key);
    if (!value) {
        *error = u"request has no "_s + key;
        return nullptr;
    }
    if (!value->isString()) {
        *error = key + u" must be a string"_s;
        return nullptr;
    }
    // Points into the object, so it is valid only while the parsed JSON lives;
    // parseAutomationRequest copies the strings it keeps into the request.
    return &value->toString();
}

// An empty answer means the name is acceptable. "a/b.png" is refused for its slash and "plot.txt"
// for its ending, while "plot.PNG" passes because the ending ignores case.
QString fileNameError(const QString &name)
{
    if (name.isEmpty())
        return u"file name is empty"_s;
    if (name == u"." || name == u"..")
        return u"file name may not be . or .."_s;
    for (const QChar c : name) {
        // ':' would name a drive or a stream on Windows.
        if (c == u'/' || c == u'\\' || c == u':')
            return u"file must be a plain file name without folders"_s;
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return u"file name holds a control character"_s;
    }
    // The folder also holds the session, saved plots and the socket itself; a picture never
    // takes their place.
    if (!name.endsWith(u".png", Qt::CaseInsensitive))
        return u"file name must end in .png"_s;
    return {};
}

} // namespace

AutomationParse parseAutomationRequest(QByteArrayView line)
{
    if (line.size() > AUTOMATION_MAX_REQUEST)
        return refused(u"request is larger than 1 MiB"_s, {}, true);

    // A byte-order mark is kept, so that it reads as broken JSON rather than vanishing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString does the decoding, so `hasError` can be asked only after this
    // line.
    const QString text = decoder(line);
    if (decoder.hasError())
        return refused(u"request is not UTF-8"_s, {}, true);
    const std::optional<Json> json = parseJson(text);
    if (!json)
        return refused(u"request is not JSON"_s, {}, true);
    if (!json->isObject())
        return refused(u"request is not a JSON object"_s, {}, true);
    const JsonObject &object = json->toObject();

    const Json *id = object.find(u"id");
    // The line is known to be a JSON object by now, so refusals from here on are not fatal. The id
    // is added to them once its type has been checked.
    if (!id)
        return refused(u"request has no id"_s);
    if (!(id->isString() || id->isFiniteNumber()))
        return refused(u"id must be a number or a string"_s);

    QString error;
    const QString *opName = requiredString(object, u"op", &error);
    if (!opName)
        return refused(error, *id);
    const OpName *found = nullptr;
    for (const OpName &entry : OP_NAMES) {
        if (entry.name == *opName)
            found = &entry;
    }
    if (!found)
        return refused(u"unknown op: "_s + *opName, *id);

    AutomationRequest request;
    request.id = *id;
    request.op = found->op;
    switch (request.op) {
    case AutomationRequest::Op::Call: {
        const QString *target = requiredString(object, u"target", &error);
        if (!target)
            return refused(error, *id);
        const QString *method = requiredString(object, u"method", &error);
        if (!method)
            return refused(error, *id);
        request.target = *target;
        request.method = *method;
        // Absent and null args mean the same: the request keeps its empty list. Any other value
        // that is no array is refused.
        if (const Json *args = object.find(u"args"); args && !args->isNull()) {
            if (!args->isArray())
                return refused(u"args must be an array"_s, *id);
            request.args = args->toArray();
        }
        break;
    }
    case AutomationRequest::Op::Find: {
        const QString *name = requiredString(object, u"name", &error);
        if (!name)
            return refused(error, *id);
        if (name->isEmpty())
            return refused(u"name is empty"_s, *id);
        request.name = *name;
        if (const Json *itemId = object.find(u"itemId"); itemId && !itemId->isNull()) {
            if (!itemId->isString())
                return refused(u"itemId must be a string"_s, *id);
            request.itemId = itemId->toString();
        }
        break;
    }
    case AutomationRequest::Op::Grab: {
        const QString *file = requiredString(object, u"file", &error);
        if (!file)
            return refused(error, *id);
        // The fault text is empty for a good name, so the request is refused only when there is
        // something to say.
        if (const QString fault = fileNameError(*file); !fault.isEmpty())
            return refused(fault, *id);
        request.file = *file;
        break;
    }
    case AutomationRequest::Op::State:
    case AutomationRequest::Op::Ui:
    case AutomationRequest::Op::Quit:
        break;
    }

    AutomationParse parse;
    parse.id = *id;
    parse.request = std::move(request);
    return parse;
}

QByteArray automationResultLine(const Json &id, const Json &result)
{
    JsonObject answer;
    answer.append(u"id"_s, id);
    answer.append(u"result"_s, result);
    return stringifyJson(Json(std::move(answer)), 0).toUtf8() + '\n';
}

QByteArray automationErrorLine(const Json &id, const QString &message)
{
    JsonObject answer;
    answer.append(u"id"_s, id);
    answer.append(u"error"_s, message);
    return stringifyJson(Json(std::move(answer)), 0).toUtf8() + '\n';
}

QByteArray automationAnswerLine(const Json &id, const AutomationAnswer &answer)
{
    return answer.ok() ? automationResultLine(id, answer.result)
                       : automationErrorLine(id, *answer.error);
}

// The one byte above the limit leaves space for the line feed after a line of the full 1,048,576
// bytes.
qsizetype AutomationLineReader::room() const
{
    if (status() != Status::NeedMore)
        return 0;
    return AUTOMATION_MAX_REQUEST + 1 - m_buffer.size();
}

void AutomationLineReader::append(QByteArrayView bytes)
{
    const qsizetype before = m_buffer.size();
    m_buffer.append(bytes.data(), bytes.size());
    // Only the new bytes are searched, and only while no line feed is known, because m_lineEnd
    // must stay at the first one.
    if (m_lineEnd < 0)
        m_lineEnd = m_buffer.indexOf('\n', before);
}

AutomationLineReader::Status AutomationLineReader::status() const
{
    // Only the first MAX + 1 bytes count, so a caller that appends more than room() still gets
    // TooLong rather than a giant line.
    if (m_lineEnd >= 0 && m_lineEnd <= AUTOMATION_MAX_REQUEST)
        return Status::Line;
    // 1,048,576 bytes without a line feed still ask for more; one byte further is too long. That
    // state does not clear, since takeLine removes nothing in it.
    if (m_lineEnd > AUTOMATION_MAX_REQUEST || m_buffer.size() > AUTOMATION_MAX_REQUEST)
        return Status::TooLong;
    return Status::NeedMore;
}

// An empty result can be a blank line or no line at all, so ask `status` first. The next line feed
// is looked up at once, so several lines that arrived in one append can be taken one after
// another.
QByteArray AutomationLineReader::takeLine()
{
    if (status() != Status::Line)
        return {};
    QByteArray line = m_buffer.left(m_lineEnd);
    m_buffer.remove(0, m_lineEnd + 1);
    m_lineEnd = m_buffer.indexOf('\n');
    return line;
}

} // namespace Kasumiba
