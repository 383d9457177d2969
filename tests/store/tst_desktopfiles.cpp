/*
 * Runs the store on the real desktop platform and a temporary folder through two runs: save, quit
 * with an unsaved change, then restore. Desktop installs the global platform, so it is created
 * before the fixture and, by reverse destruction, removed after it.
 */
#include "app/platform/desktopplatform.h"
#include "host/commandchannel.h"
#include "tests/store/storefixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Kasumiba;
using namespace Kasumiba::Test;

namespace {

// The real desktop platform over the host's command channel, in QA mode on a temporary folder.
struct Desktop
{
    explicit Desktop(const QString &dir)
        : channel(settings(dir))
    {
        QCoro::waitFor(platform.initQaMode());
        setPlatform(&platform);
    }
    ~Desktop() { setPlatform(nullptr); }
    static Host::HostSettings settings(const QString &dir)
    {
        Host::HostSettings s;
        s.qaMode = true;
        s.qaDir = Host::toFsPath(dir);
        s.qaDirText = dir;
        return s;
    }
    // Declaration order matters: the invoker is built from the channel, and the platform from the
    // invoker and dialogs.
    Host::CommandChannel channel;
    ChannelInvoker invoker{channel};
    NativeFileDialogs dialogs;
    DesktopPlatform platform{invoker, dialogs};
};

} // namespace

class tst_DesktopFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveReopenAndRestore();
};

void tst_DesktopFiles::saveReopenAndRestore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"物語.kasumiba"_s);
    {
        Desktop desktop(dir.path());
        StoreFixture f;
        f.store.setSessionWriter([&] { f.store.flushSession(); });
        f.store.renamePlot(u"物語"_s);
        QVERIFY(QCoro::waitFor(f.store.save()));
        QCOMPARE(f.tab()->filePath, path);
        f.store.renamePlot(u"物語（二）"_s);
        QVERIFY(QCoro::waitFor(f.store.save()));
        // The second save overwrites an existing file, which leaves a .bak beside it.
        QVERIFY(QFile::exists(path + u".bak"_s));
        f.store.addCard(10, 20); // unsaved at quit
        QCoro::waitFor(f.store.flushSession());
    }
    // The next run: the dirty tab comes back from the session, its file is not read.
    Desktop desktop(dir.path());
    StoreFixture f(false);
    QCoro::waitFor(f.store.restoreSession());
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.tab()->filePath, path);
    QVERIFY(isDirty(*f.tab()));
    // The file was last saved before the card was added, so this card can only come from the
    // session.
    QCOMPARE(f.doc()->cards.size(), 1);
    // Opening a path that already has a tab adds none and keeps its unsaved card.
    QVERIFY(QCoro::waitFor(f.store.openPath(path)));
    QCOMPARE(f.state().tabs.size(), 1);
    QCOMPARE(f.doc()->cards.size(), 1);
}

QTEST_GUILESS_MAIN(tst_DesktopFiles)
#include "tst_desktopfiles.moc"
