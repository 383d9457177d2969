/*
 * Fuzzes the automation protocol, aborting when a rule is broken. The whole input is tried as one
 * request, then fed in chunks through AutomationLineReader, and each line goes to checkLine. That
 * parses it, builds the answer and reads the answer back.
 */
#include "app/automation/automationargs.h"
#include "app/automation/automationprotocol.h"
#include "app/model/jsonio.h"

#include <cstdlib>

using namespace Kasumiba;

namespace {

// Every answer is one line of a JSON object that carries the request's id.
void checkAnswerLine(const QByteArray &line, const Json &id)
{
    // A line break inside a value must come out escaped, or the driver would see two answers.
    if (!line.endsWith('\n') || line.count('\n') != 1)
        std::abort();
    const std::optional<Json> answer = parseJson(QString::fromUtf8(line.chopped(1)));
    if (!answer || !answer->isObject())
        std::abort();
    const Json *echoed = answer->member(u"id");
    if (!echoed || !(*echoed == id))
        std::abort();
}

void checkLine(QByteArrayView line)
{
    // Either outcome must be answerable: a refusal needs a message, and its answer carries the id
    // that the parser kept.
    const AutomationParse parse = parseAutomationRequest(line);
    if (!parse.ok()) {
        if (parse.error.isEmpty())
            std::abort();
        checkAnswerLine(automationErrorLine(parse.id, parse.error), parse.id);
        return;
    }
    const AutomationRequest &request = *parse.request;
    if (!(request.id.isString() || request.id.isFiniteNumber()))
        std::abort();
    // Only a bare picture name may come through: "a.PNG" passes, "x/a.png" aborts.
    if (request.op == AutomationRequest::Op::Grab
        && (request.file.isEmpty() || request.file.contains(u'/') || request.file.contains(u'\\')
            || !request.file.endsWith(u".png", Qt::CaseInsensitive)))
        std::abort();
    checkAnswerLine(automationResultLine(request.id, Json(request.args)), request.id);

    // Reading the arguments as whatever type never fails other than by an error.
    AutomationArgs args(request.method, request.args);
    args.count(0, 8);
    // Index 0 and 5 are read as strings, 4 as an object. Return values are ignored; only the final
    // error state counts.
    for (qsizetype i = 0; i < 9; ++i) {
        switch (i % 5) {
        case 0:
            args.string(i);
            break;
        case 1:
            args.number(i);
            break;
        case 2:
            args.integer(i);
            break;
        case 3:
            args.boolean(i);
            break;
        case 4: {
            AutomationFields fields(args, args.object(i));
            fields.string(u"title");
            fields.nullableNumber(u"h");
            fields.strings(u"tagIds");
            fields.required(u"id");
            fields.finish();
            break;
        }
        }
    }
    if (args.failed() && args.error().isEmpty())
        std::abort();
}

} // namespace

// The input is a byte stream from a driver: cut into lines as the socket does, in chunks whose
// size the first byte chooses, and each line read as a request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkLine(bytes);

    // From 1 to 64 bytes: a first byte of 130 gives 3. Empty input has no first byte to read.
    const qsizetype chunk = size ? 1 + data[0] % 64 : 1;
    AutomationLineReader reader;
    qsizetype offset = 0;
    for (;;) {
        // Fills the reader until it is full or the input runs out.
        while (reader.room() > 0 && offset < bytes.size()) {
            const qsizetype n = std::min({chunk, reader.room(), bytes.size() - offset});
            reader.append(bytes.sliced(offset, n));
            offset += n;
        }
        if (reader.status() != AutomationLineReader::Status::Line)
            break;
        const QByteArray line = reader.takeLine();
        if (line.contains('\n') || line.size() > AUTOMATION_MAX_REQUEST)
            std::abort();
        checkLine(line);
    }
    // TooLong is allowed only once at least AUTOMATION_MAX_REQUEST bytes were fed.
    if (reader.status() == AutomationLineReader::Status::TooLong && offset < AUTOMATION_MAX_REQUEST)
        std::abort();
    return 0;
}
