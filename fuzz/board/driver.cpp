// Runs the board fuzz target without libFuzzer: every file of the seed folders, then plots made
// from a fixed seed out of the values that break geometry (huge, tiny, past 2^53, the largest
// finite doubles), each under a time and a resident-memory limit. A case over either limit ends
// the run with its name and, for a made one, its text.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

// Defined by the fuzz target that this driver is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Start of the running case in nowMs() time, or 0 while none runs. The main thread writes it and
// the watcher reads it, hence the atomic.
std::atomic<std::int64_t> g_caseStart{0};
std::atomic<bool> g_done{false};
std::string g_caseName;
QByteArray g_caseText;
// Both limits are set from the command line before the watcher thread starts and stay unchanged
// after that, so they need no lock.
double g_caseSeconds = 30;
long g_rssLimitMb = 1536;

// The steady clock does not jump when the system time is set, so a case cannot seem to overrun
// because of that.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The second field of statm is the resident size in pages. With 4096-byte pages, 25600 of them
// give 25600 * 4 / 1024 = 100 MB. If the file cannot be read the result is 0, and the memory limit
// then stops nothing.
long residentMb()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Called on the watcher thread while the main thread may still be stuck inside a case, so it
// leaves with _exit, which runs no destructors or exit handlers and waits for no thread. Text of
// up to 8192 bytes is printed, for seed files as well as made plots.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_board: case %s %s\n", g_caseName.c_str(), what);
    if (g_caseText.size() <= 8192)
        std::fprintf(stderr, "%s\n", g_caseText.constData());
    std::fflush(stderr);
    _exit(1);
}

void watch()
{
    while (!g_done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Read once into a local: if the case ended between the test and the subtraction, a second
        // read would give 0 and the whole clock value would count as elapsed time.
        const std::int64_t start = g_caseStart;
        if (start && nowMs() - start > std::int64_t(g_caseSeconds * 1000))
            fail("took longer than its time limit");
        // Checked between cases too, so memory that stays behind after a case counts as well.
        if (residentMb() > g_rssLimitMb)
            fail("went over its memory limit");
    }
}

void runCase(const std::string &name, const QByteArray &text)
{
    g_caseName = name;
    g_caseText = text;
    // Set after the name and the text, so that a time-out reports the case it belongs to.
    g_caseStart = nowMs();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(text.constData()),
                           size_t(text.size()));
    g_caseStart = 0;
}

// Values that a plot file may hold and that the board has to survive.
const double NASTY[] = {0,
                        -0.0,
                        1,
                        -1,
                        0.5,
                        24,
                        -24,
                        176,
                        400,
                        1e5,
                        1e6,
                        -1e6,
                        1e11,
                        -1e11,
                        2147483648.0,
                        -2147483649.0,
                        1e15,
                        -1e15,
                        9007199254740993.0,
                        5e17,
                        -5e17,
                        1e18,
                        -1e18,
                        1e100,
                        -1e100,
                        1e-300,
                        1.7976931348623157e308,
                        -1.7976931348623157e308};

class Maker
{
public:
    // One generator feeds every plot in turn, so a made case depends on the seed and on all the
    // plots before it. To get case #57 again, run the same seed with --made of at least 58.
    explicit Maker(std::uint32_t seed)
        : m_random(seed)
    {}

    QByteArray plot()
    {
        QByteArray out = R"({"format":"kasumiba-plot","cards":[)";
        const int cards = pick({0, 1, 2, 3, 5, 12, 40});
        for (int i = 0; i < cards; ++i) {
            if (i)
                out += ',';
            out += R"({"id":"c)" + QByteArray::number(i) + R"(","title":"カード","body":"本文)";
            // In a raw string \n stays a backslash and an n, which is the JSON escape; a real line
            // break inside a JSON string would not be valid.
            if (chance(4))
                out += R"(\n二行目\n三行目)";
            out += '"';
            // Some cards have no position at all, and stack at the origin.
            if (!chance(4))
                out += ",\"x\":" + number() + ",\"y\":" + number();
            if (chance(3))
                out += ",\"w\":" + number();
            if (chance(2))
                out += ",\"h\":" + number();
            out += '}';
        }
        out += R"(],"lanes":[)";
        // Zero is listed twice, so two draws in five make a plot without lanes.
        const int lanes = pick({0, 0, 1, 2, 4});
        for (int i = 0; i < lanes; ++i) {
            if (i)
                out += ',';
            out += R"({"id":"l)" + QByteArray::number(i) + R"(","title":"レーン","x":)" + number()
                   + ",\"y\":" + number() + ",\"w\":" + number() + ",\"h\":" + number() + '}';
        }
        out += R"(],"connections":[)";
        // Two cards are needed for a connection between different ones, and with fewer the
        // remainders below would divide by zero.
        const int connections = cards > 1 ? pick({0, 1, 3, 8}) : 0;
        static const char *const types[] = {"main", "branch", "if", "reference"};
        static const char *const sides[] = {"left", "right", "top", "bottom"};
        for (int i = 0; i < connections; ++i) {
            if (i)
                out += ',';
            const int from = int(m_random() % std::uint32_t(cards));
            // Steps 1 to cards - 1 places onward and wraps, so a connection never joins a card to
            // itself. With 5 cards and from = 3, the draws 0 to 3 give 4, 0, 1 and 2.
            const int to = (from + 1 + int(m_random() % std::uint32_t(cards - 1))) % cards;
            out += R"({"id":"e)" + QByteArray::number(i) + R"(","from":"c)"
                   + QByteArray::number(from) + R"(","to":"c)" + QByteArray::number(to)
                   + R"(","type":")" + types[m_random() % 4] + '"';
            if (chance(3))
                out += R"(,"disabled":true)";
            if (chance(2))
                out += QByteArray(R"(,"fromSide":")") + sides[m_random() % 4] + R"(","toSide":")"
                       + sides[m_random() % 4] + '"';
            out += '}';
        }
        // The offset may be any odd value, but the zoom comes from a short list between 0.2 and 2.
        out += R"(],"view":{"x":)" + number() + ",\"y\":" + number()
               + ",\"zoom\":" + QByteArray::number(pickZoom()) + "}}";
        return out;
    }

private:
    bool chance(int oneIn) { return m_random() % std::uint32_t(oneIn) == 0; }
    // The list must not be empty, as its size is the divisor. Repeating a value makes it likelier.
    int pick(std::initializer_list<int> values)
    {
        return *(values.begin() + m_random() % values.size());
    }
    double pickZoom()
    {
        static const double zooms[] = {0.2, 0.3, 0.5, 0.85, 1, 1.5, 2};
        return zooms[m_random() % std::size(zooms)];
    }
    // The ordinary values are whole numbers from -2000 to 1999.
    QByteArray number()
    {
        // Ordinary positions most of the time, so that the odd ones meet ordinary neighbours.
        if (chance(3))
            return QByteArray::number(int(m_random() % 4000) - 2000);
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value.
        const double v = NASTY[m_random() % std::size(NASTY)];
        return QByteArray::number(v, 'g', 17);
    }

    std::mt19937 m_random;
};

} // namespace

int main(int argc, char **argv)
{
    int made = 200;
    std::uint32_t seed = 21;
    QStringList folders;
    // An argument that matches no option is taken as a seed folder or a single seed file.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--made=")))
            made = arg.mid(7).toInt();
        else if (arg.startsWith(QLatin1String("--seed=")))
            seed = std::uint32_t(arg.mid(7).toUInt());
        else if (arg.startsWith(QLatin1String("--seconds=")))
            g_caseSeconds = arg.mid(10).toDouble();
        else if (arg.startsWith(QLatin1String("--rss-mb=")))
            g_rssLimitMb = arg.mid(9).toLong();
        else
            folders << arg;
    }
#ifdef BOARD_SEEDS
    if (folders.isEmpty())
        folders << QString::fromUtf8(BOARD_SEEDS);
#endif
    std::thread watcher(watch);
    int count = 0;
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        QStringList files;
        if (info.isDir()) {
            // Sorted by name, so that the seeds run in the same order each time; subfolders are
            // not entered.
            for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
                files << QDir(folder).filePath(name);
        } else {
            files << folder;
        }
        for (const QString &path : files) {
            QFile file(path);
            // A path that cannot be opened is passed over and not counted.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            runCase(path.toStdString(), file.readAll());
            ++count;
        }
    }
    Maker maker(seed);
    for (int i = 0; i < made; ++i) {
        runCase("made #" + std::to_string(i) + " (seed " + std::to_string(seed) + ")",
                maker.plot());
        ++count;
    }
    // Must come before the join, since the watcher loops until it sees this; it then stops after
    // at most about one more 50 ms sleep.
    g_done = true;
    watcher.join();
    // The MB figure is the limit that held, not a measured peak.
    std::printf("fuzz_board: %d cases, peak within %ld MB\n", count, g_rssLimitMb);
    return 0;
}
