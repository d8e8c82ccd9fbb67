#pragma once

#include "recording.h"
#include "recordingpage.h"

#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

// A window of its own, apart from the program's main window, in which the user does a task once
// and the script that does it again is written as they go: an address field (Enter loads), the
// page, the lines recorded so far, and Save (Ctrl+S) and Stop. Once a page has loaded, the
// keyboard is in the page, as in a browser. Saving writes the script, and the data file its
// placeholders need, each as every output is written (writeOutput); a file that cannot be written
// is told, and the lines stay in the window. Closing with lines not saved asks once whether to save
// them.
class RecordingWindow : public QWidget
{
    Q_OBJECT
public:
    // Records into the script file at the absolute `scriptPath`, the one file the user named: a
    // data file goes beside it under a name no file has yet.
    explicit RecordingWindow(const QString &scriptPath, QWidget *parent = nullptr);
    ~RecordingWindow() override;

    // Loads the first page, as if its address had been typed.
    void start(const QUrl &url);
    // Writes the script (and its data file); false, with the reason shown, when it could not.
    bool save();

    const Recording &recording() const { return m_recording; }
    bool hasUnsavedLines() const;
    // The command line that runs the script saved, with what it must be given.
    QString runCommand() const;
    RecordingPage *page() const { return m_page; }
    QWebEngineView *view() const { return m_view; }
    // Where the data file goes; empty before the first save that needs one.
    QString dataPath() const { return m_dataPath; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void connectPage();
    void loadAddress();
    void onAction(const RecordingPage::Action &action);
    void showLines();
    void tell(const QString &note);
    QString freeDataPath() const;

    QString m_scriptPath;
    Recording m_recording;
    int m_shownRevision = -1;
    int m_savedRevision = 0;
    QString m_dataPath;
    QElapsedTimer m_clock;

    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    RecordingPage *m_page = nullptr;
    QLineEdit *m_address = nullptr;
    QPlainTextEdit *m_lines = nullptr;
    QLabel *m_runCommand = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_stop = nullptr;
};
