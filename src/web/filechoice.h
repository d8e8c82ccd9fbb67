#pragma once

#include "webelement.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class ScriptPage;

// One hand-over of files to a file field through its page's file chooser (WebElement::setFiles):
// the field parked on top, a real click on it, a key should the click miss, the chooser answered
// with the files, the field put back and looked at until it holds them. A child of the page,
// gone once it has answered or been stopped (ScriptPage::stopChoosingFiles).
class FileChoice : public QObject
{
    Q_OBJECT
public:
    FileChoice(ScriptPage &page, const WebElement &field, const QStringList &paths,
               QObject *context, WebElement::Answer done);

    void start();
    // Neither acts nor answers any more; its files are offered no more.
    void stop();

private:
    void click(const QPointF &at);
    void pressSpace();
    void onChooserOpened();
    void giveUp();
    // The page takes the files a moment after its chooser has answered: look again for a while.
    void takeFiles(int looks);
    void answer(WebElement::Result result);

    ScriptPage &m_page;
    WebElement m_field;
    QStringList m_paths;
    QPointer<QObject> m_context;
    WebElement::Answer m_done;
    bool m_offered = false; // the page's next chooser gets our files
    bool m_stopped = false;
};
