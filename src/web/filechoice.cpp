#include "filechoice.h"

#include "scriptpage.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineView>

#include <utility>

namespace {
// How long a click on a file field may take to open its chooser.
constexpr int ChooserWaitMs = 3000;
// How long a click has before a key is sent instead.
constexpr int KeyAfterClickMs = 500;
// How often, and how many times, a field that has not taken its files yet is looked at again.
constexpr int TakeLookMs = 20;
constexpr int TakeLooks = 50;

// Where the engine takes input for the view of `page`.
QWidget *inputTarget(const QWebEnginePage &page)
{
    QWebEngineView *view = QWebEngineView::forPage(&page);
    if (!view)
        return nullptr;
    return view->focusProxy() ? view->focusProxy() : view;
}
} // namespace

void WebElement::setFiles(ScriptPage &page, const QStringList &paths, QObject *context,
                          Answer done) const
{
    (new FileChoice(page, *this, paths, context, std::move(done)))->start();
}

FileChoice::FileChoice(ScriptPage &page, const WebElement &field, const QStringList &paths,
                       QObject *context, WebElement::Answer done)
    : QObject(&page), m_page(page), m_field(field), m_paths(paths), m_context(context),
      m_done(std::move(done))
{
    connect(&page, &ScriptPage::fileChooserOpened, this, &FileChoice::onChooserOpened);
}

void FileChoice::start()
{
    m_field.parkFileField(this, [this](std::optional<QPointF> at) {
        if (m_stopped)
            return;
        if (!at) {
            answer({WebElement::Result::Gone, QString()});
            return;
        }
        click(*at);
    });
}

void FileChoice::click(const QPointF &at)
{
    m_page.setChosenFiles(m_paths);
    m_offered = true;
    if (QWidget *target = inputTarget(m_page)) {
        const QPointF point = at * m_page.zoomFactor();
        const QPointF global = target->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
    // A window never on screen may not have drawn the field where it now is, and the click
    // misses it; a key reaches it wherever it is, as it has the focus.
    QTimer::singleShot(KeyAfterClickMs, this, &FileChoice::pressSpace);
    QTimer::singleShot(ChooserWaitMs, this, &FileChoice::giveUp);
}

// Stopped while its files were offered, it takes them back: no later chooser gets them.
void FileChoice::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    if (std::exchange(m_offered, false))
        m_page.setChosenFiles(std::nullopt);
    m_done = nullptr;
    deleteLater();
}

void FileChoice::pressSpace()
{
    QWidget *target = inputTarget(m_page);
    if (!m_offered || !target)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(target, &release);
}

void FileChoice::onChooserOpened()
{
    if (!std::exchange(m_offered, false))
        return;
    takeFiles(0);
}

// A chooser that opens after all is answered with nothing rather than shown.
void FileChoice::giveUp()
{
    if (!std::exchange(m_offered, false))
        return;
    m_page.setChosenFiles(QStringList());
    m_field.unparkFileField(this, [](int) {});
    answer({WebElement::Result::NoChooser, QString()});
}

void FileChoice::takeFiles(int looks)
{
    m_field.unparkFileField(this, [this, looks](int files) {
        if (m_stopped)
            return;
        if (files == int(m_paths.size())) {
            answer({WebElement::Result::Done, QString()});
            return;
        }
        if (files >= 0 && looks < TakeLooks) {
            QTimer::singleShot(TakeLookMs, this, [this, looks] { takeFiles(looks + 1); });
            return;
        }
        answer({WebElement::Result::NotTaken, QString()});
    });
}

// The answer may stop and delete this: nothing is done after it.
void FileChoice::answer(WebElement::Result result)
{
    const QPointer<QObject> context = m_context;
    const WebElement::Answer done = std::exchange(m_done, nullptr);
    m_stopped = true;
    deleteLater();
    if (context && done)
        done(result);
}
