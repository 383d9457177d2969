#pragma once

#include "app/model/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace Kasumiba {

// Longest request line in bytes, without its line feed.
inline constexpr qsizetype AUTOMATION_MAX_REQUEST = 1024 * 1024;

// One request of a test driver, checked for its shape but not yet for what it names.
struct AutomationRequest
{
    enum class Op { State, Ui, Call, Find, Grab, Quit };

    Json id; // a number or a string, echoed in the answer
    Op op = Op::State;
    QString target;                // call
    QString method;                // call
    JsonArray args;                // call
    QString name;                  // find
    std::optional<QString> itemId; // find
    QString file;                  // grab
};

// A request line read: the request, or why it was refused. `id` is the request's id when the
// line got far enough to show one, else null. A fatal refusal means the line was no JSON
// object at all, so the stream it came from cannot be trusted further.
struct AutomationParse
{
    std::optional<AutomationRequest> request;
    Json id;
    QString error;
    bool fatal = false;

    bool ok() const { return request.has_value(); }
};

// Reads one line (without its line feed): UTF-8 text of one JSON object.
AutomationParse parseAutomationRequest(QByteArrayView line);

// What a request comes to: a result, or an error message. `afterAnswer` is work that must wait
// until the answer has been handed over (quitting).
struct AutomationAnswer
{
    Json result;
    std::optional<QString> error;
    std::function<void()> afterAnswer;

    static AutomationAnswer success(Json result = {}) { return {std::move(result), {}, {}}; }
    static AutomationAnswer failure(QString message) { return {{}, std::move(message), {}}; }
    bool ok() const { return !error.has_value(); }
};

// The answer lines, each ending in a line feed: {"id":…,"result":…} and {"id":…,"error":"…"}.
QByteArray automationResultLine(const Json &id, const Json &result);
QByteArray automationErrorLine(const Json &id, const QString &message);
QByteArray automationAnswerLine(const Json &id, const AutomationAnswer &answer);

// Cuts a byte stream into request lines while holding at most one line's worth of bytes.
class AutomationLineReader
{
public:
    enum class Status { NeedMore, Line, TooLong };

    // How many bytes may be appended now; none while a complete line waits to be taken.
    qsizetype room() const;
    void append(QByteArrayView bytes);
    Status status() const;
    // The first complete line without its line feed; the bytes after it stay.
    QByteArray takeLine();

private:
    QByteArray m_buffer;
    qsizetype m_lineEnd = -1; // the first line feed, or -1
};

} // namespace Kasumiba
