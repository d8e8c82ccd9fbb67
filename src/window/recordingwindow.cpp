/*
 * Records what the user does in a web page as a script and shows that script growing beside the
 * page. Signals from the page go into m_recording, and showLines then redraws the text and the run
 * command if the recording's revision has moved. Revision numbers also decide what is unsaved:
 * save() notes the revision it wrote, and closing compares it with the current one. A field still
 * being typed in is closed before both, so that its value is counted. The profile must exist
 * before the form is built, and the form before the page is connected.
 */
#include "recordingwindow.h"

#include "filenames.h"
#include "outputfile.h"
#include "scriptrules.h"
#include "scriptwriting.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
// A word a shell takes as it is, quoted when it must be.
QString shellWord(const QString &text)
{
    // The pattern needs at least one character, so an empty text is quoted too and stays an
    // argument of its own.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    // Nothing can be escaped inside single quotes, so each quote in the text closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}
} // namespace

RecordingWindow::RecordingWindow(const QString &scriptPath, QWidget *parent)
    : QWidget(parent), m_scriptPath(scriptPath), m_recording(QFileInfo(scriptPath).absolutePath())
{
    // One clock times loads, clicks and sends, so their times can be compared. It runs before the
    // page is connected, because an elapsed time means nothing until the timer is started.
    m_clock.start();
    // Every recording starts as a private window does, as every run of its script will.
    m_profile = new QWebEngineProfile(this);
    buildForm();
    connectPage();
    setWindowTitle(QStringLiteral("Stravenor: recording %1").arg(QFileInfo(scriptPath).fileName()));
    setWindowIcon(QIcon(QStringLiteral(":/stravenor/icon.png")));
    // m_shownRevision starts at -1, so any revision from 0 up counts as new and this call fills
    // the window before anything is recorded.
    showLines();
}

// The page goes before its profile.
RecordingWindow::~RecordingWindow()
{
    // The profile is this window's first child, and Qt deletes children in the order they were
    // added, so left to Qt it would go while the page still used it. Deleting the view here takes
    // the page with it first.
    delete m_view;
}

void RecordingWindow::buildForm()
{
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(QStringLiteral("Address of the page to record"));
    m_view = new QWebEngineView;
    m_view->setObjectName(QStringLiteral("webView"));
    // The page is bound to the window's own profile here; a view left with its default page would
    // use the shared default profile instead.
    m_page = new RecordingPage(m_profile, m_view);
    m_view->setPage(m_page);
    m_lines = new QPlainTextEdit;
    m_lines->setObjectName(QStringLiteral("lines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tabs are two spaces wide, measured in the fixed font, so the font has to be set before this.
    m_lines->setTabStopDistance(m_lines->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2);
    m_runCommand = new QLabel;
    m_runCommand->setObjectName(QStringLiteral("runCommand"));
    m_runCommand->setWordWrap(true);
    m_runCommand->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_stop = new QPushButton(QStringLiteral("Stop"));
    m_stop->setObjectName(QStringLiteral("btnStop"));
    // The buttons never take the keyboard from the page.
    m_save->setFocusPolicy(Qt::NoFocus);
    m_stop->setFocusPolicy(Qt::NoFocus);

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_lines, 1);
    sideLayout->addWidget(m_runCommand);
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_view);
    splitter->addWidget(side);
    // The same 3 to 2 share as the starting sizes, 720 and 480, which add up to the window's width
    // of 1200; resizing then keeps the proportion.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The view has no size of its own to ask for.
    splitter->setSizes({720, 480});

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_note, 1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_stop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_address);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1200, 720);

    connect(m_address, &QLineEdit::returnPressed, this, &RecordingWindow::loadAddress);
    connect(m_save, &QPushButton::clicked, this, &RecordingWindow::save);
    // Stop only closes the window, so closeEvent asks about unsaved lines here as it does for the
    // title bar's button.
    connect(m_stop, &QPushButton::clicked, this, &QWidget::close);
    // Every other key stays the page's.
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &RecordingWindow::save);
}

void RecordingWindow::connectPage()
{
    connect(m_page, &RecordingPage::acted, this, &RecordingWindow::onAction);
    connect(m_page, &RecordingPage::loadBegan, this, [this] {
        m_recording.loadBegan(m_clock.elapsed());
        showLines();
    });
    connect(m_page, &RecordingPage::filesChosen, this, [this](const QStringList &paths) {
        m_recording.filesChosen(paths);
        showLines();
    });
    connect(m_page, &RecordingPage::missed, this,
            [this](const QString &why) { tell(QStringLiteral("Not recorded: ") + why); });
    // Only the address field and the note change here; no line is recorded by this handler.
    connect(m_page, &RecordingPage::newWindowOpened, this, [this](const QUrl &url) {
        m_address->setText(url.toDisplayString());
        tell(QStringLiteral("The page opened a new window; it shows here, in place of the page."));
    });
    connect(m_page, &RecordingPage::externalLinkRefused, this, [this](const QUrl &url) {
        tell(QStringLiteral("The page went to %1, a link for another program; it was not "
                            "followed.")
                 .arg(url.toDisplayString()));
    });
    // A redirect or a late load must not overwrite an address the user is in the middle of typing.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (!m_address->hasFocus())
            m_address->setText(url.toDisplayString());
    });
}

void RecordingWindow::start(const QUrl &url)
{
    // toString keeps a password in the address, where toDisplayString drops it. loadAddress reads
    // the address back from this field, so a dropped password would be missing from the load.
    m_address->setText(url.toString());
    loadAddress();
}

void RecordingWindow::loadAddress()
{
    const QUrl url = QUrl::fromUserInput(m_address->text().trimmed());
    if (!isAbsoluteLoadUrl(url)) {
        tell(QStringLiteral("\"%1\" is not an address a script can load.").arg(m_address->text()));
        return;
    }
    // Recorded before the page is asked to load, so that whatever the page then reports comes
    // after this line in the recording.
    m_recording.loadPage(url);
    showLines();
    m_page->loadAsked(url);
    // As in a browser: the keyboard goes to the page, whose autofocus field takes it.
    m_view->setFocus();
}

void RecordingWindow::onAction(const RecordingPage::Action &action)
{
    // Read before the recording does any work, so the time is as close to the action as it can be.
    const qint64 now = m_clock.elapsed();
    switch (action.kind) {
    case RecordingPage::Action::Field:
        // The values are matched by position, so their order must follow the fields of the struct
        // that fieldValue takes.
        m_recording.fieldValue({action.selector, action.value, action.changed, action.left,
                                action.password, action.name});
        break;
    case RecordingPage::Action::Click:
        m_recording.clicked(action.selector, now);
        break;
    case RecordingPage::Action::Submit:
        m_recording.sentWithEnter(action.selector, now);
        break;
    case RecordingPage::Action::FileField:
        m_recording.fileFieldClicked(action.selector, action.replacesClick);
        break;
    }
    showLines();
}

void RecordingWindow::showLines()
{
    // Problems are taken before the revision is compared: an action that could not be recorded may
    // add no line, and its reason must still be told.
    const QStringList problems = m_recording.takeProblems();
    for (const QString &problem : problems)
        tell(QStringLiteral("Not recorded: ") + problem);
    // Setting the text again would lose the user's selection and scroll position, so an unchanged
    // recording is left alone.
    if (m_recording.revision() == m_shownRevision)
        return;
    m_shownRevision = m_recording.revision();
    m_lines->setPlainText(QString::fromLatin1(m_recording.scriptText()));
    m_lines->verticalScrollBar()->setValue(m_lines->verticalScrollBar()->maximum());
    m_runCommand->setText(QStringLiteral("Run it with: ") + runCommand());
}

QString RecordingWindow::runCommand() const
{
    // For a script /tmp/a with one secret named pin and no data, this gives: stravenor -execute
    // /tmp/a -var pin=… -secret pin. The user replaces the … with the value, which is never shown
    // here.
    QString command = QStringLiteral("stravenor -execute ") + shellWord(m_scriptPath);
    // Before the first save the data file's name is only a forecast, looked up again at each call;
    // once saved, the name is fixed.
    if (m_recording.needsData())
        command += QStringLiteral(" -data ") +
                   shellWord(m_dataPath.isEmpty() ? freeDataPath() : m_dataPath);
    for (const QString &name : m_recording.secretNames())
        command += QStringLiteral(" -var %1=… -secret %1").arg(shellWord(name));
    return command;
}

void RecordingWindow::tell(const QString &note)
{
    m_note->setText(note);
}

// Beside the script, under a name no file has: the user named the script, not this one.
QString RecordingWindow::freeDataPath() const
{
    const QFileInfo script(m_scriptPath);
    const QString name = dataFileNameFor(script.fileName());
    for (int n = 1;; ++n) {
        const QString path = script.dir().filePath(numberedFileName(name, n));
        // exists() follows links and is false for one whose target is missing, so links are tested
        // separately; otherwise such a name would pass for free.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

bool RecordingWindow::save()
{
    // Turns a field still being typed in into a line, so that the files hold it.
    m_recording.closeField();
    showLines();
    const auto fail = [this](const QString &path, const QString &problem) {
        const QString text = QStringLiteral("%1 could not be saved: %2. The recorded lines stay "
                                            "here.")
                                 .arg(QDir::toNativeSeparators(path), problem);
        tell(text);
        QMessageBox::warning(this, windowTitle(), text);
        return false;
    };
    QString problem;
    // The data file goes first: if it fails, no script is written that refers to data that is not
    // there.
    if (m_recording.needsData()) {
        const QString dataPath = m_dataPath.isEmpty() ? freeDataPath() : m_dataPath;
        const QByteArray data = m_recording.dataText();
        // A name of the recorder's own, in a folder others may share.
        if (!writeOutput(
                {dataPath, OutputNaming::ByProgram},
                [&data](QIODevice &file) { return file.write(data) == data.size(); }, &problem))
            return fail(dataPath, problem);
        // Kept even if the script then fails to be written, so that a second try writes the same
        // data file again rather than taking a new name.
        m_dataPath = dataPath;
    }
    const QByteArray text = m_recording.scriptText();
    if (!writeOutput(
            {m_scriptPath}, [&text](QIODevice &file) { return file.write(text) == text.size(); },
            &problem))
        return fail(m_scriptPath, problem);
    // Reached only when both files are written; after a failure the old revision stays, and
    // closing still asks.
    m_savedRevision = m_recording.revision();
    // showLines would skip this label, as saving does not change the revision, yet the data path
    // may just have been settled.
    m_runCommand->setText(QStringLiteral("Run it with: ") + runCommand());
    tell(QStringLiteral("Saved %1.").arg(QDir::toNativeSeparators(m_scriptPath)));
    return true;
}

bool RecordingWindow::hasUnsavedLines() const
{
    // A recording still at revision 0 counts as saved, so a window closed before anything is
    // recorded asks nothing.
    return m_recording.revision() != m_savedRevision;
}

void RecordingWindow::closeEvent(QCloseEvent *event)
{
    m_recording.closeField();
    showLines();
    if (!hasUnsavedLines()) {
        event->accept();
        return;
    }
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, windowTitle(),
        QStringLiteral("The recorded script has lines that are not saved. "
                       "Save them before closing?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // save() runs only when Save was chosen. If it fails, the window stays open with its lines,
    // just as for Cancel.
    if (answer == QMessageBox::Discard || (answer == QMessageBox::Save && save()))
        event->accept();
    else
        event->ignore();
}
