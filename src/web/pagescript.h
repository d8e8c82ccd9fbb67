#pragma once

#include <QString>
#include <QStringList>

// Our page-side JavaScript, kept in .js files under js/ and compiled in as resources. A file
// holds one expression, most often a function that takes its inputs as one JSON value.

// The source of js/NAME.js, its whole-line comments left out, read once.
QString pageScript(const char *name);

// One JSON object, the input of a page script: every text goes in as a JSON-encoded literal,
// never pasted raw.
class PageInput
{
public:
    PageInput &add(const char *name, const QString &text);
    PageInput &add(const char *name, qint64 number);
    PageInput &add(const char *name, const QStringList &texts);
    QString toString() const;

private:
    QString m_members;
};

// The function of js/NAME.js called with `input`: "(SOURCE)(INPUT)".
QString callPageScript(const char *name, const PageInput &input);

// 128 random bits in hex, for a name or a prefix known to nobody but this process: a page can
// neither define it first, nor listen for it, nor forge a line that starts with it.
QString unguessableText();
