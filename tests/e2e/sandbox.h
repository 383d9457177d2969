#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Kasumiba::E2e {

// The folders of one test, fresh and owned by it: home, XDG data, config and runtime folders,
// a working folder and, in QA mode, the QA folder, or in the preview, the preview folder. Runs
// of the program started on the same sandbox share them, as runs of one user do.
class Sandbox
{
public:
    enum class Mode { Qa, Desktop, Preview };

    explicit Sandbox(Mode mode);
    ~Sandbox();

    bool isValid() const { return m_valid; }
    Mode mode() const { return m_mode; }

    QString home() const;
    QString workFolder() const;    // the working folder of every run
    QString qaFolder() const;      // empty outside QA mode
    QString previewFolder() const; // empty outside the preview
    // Where the program keeps its session: the QA or preview folder, else the local data
    // folder.
    QString dataFolder() const;
    QString sessionFile() const; // session.json; the preview keeps its session otherwise
    // Where the program serves its automation socket; empty on the plain desktop.
    QString automationSocket() const;
    // The whole tree: home, XDG folders, working folder and the rest.
    QString root() const;

    // The environment of a run on the given X display.
    QProcessEnvironment environment(const QString &display) const;

    // Starts a process whose image name is the program's, standing in for another build of it
    // that is running. It is ended with the sandbox.
    bool startOtherBuild(QString *error);

private:
    QString path(const QString &relative) const;

    Mode m_mode;
    QTemporaryDir m_root;
    bool m_valid = false;
    std::unique_ptr<QProcess> m_otherBuild;
};

// Whether a process whose image name is the program's runs anywhere on this machine.
bool programImageRunning();

} // namespace Kasumiba::E2e
