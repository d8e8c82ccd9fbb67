#pragma once

#include "scriptcommand.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

// The script that a user's actions make, line by line: what was done to an element becomes a
// FORM_FLD_FIND and the command that does it again. A field's value is written once the user has
// left it (one pair per visit, not one per key); a click that made the top page load another
// page waits for that load when it runs. No secret is ever written: a password, and the password
// of an address, stand as a placeholder given to the run (`-var NAME=… -secret NAME`). A value
// that a line cannot hold (beyond Latin-1, a tab or a line break, spaces at its ends) stands as a
// placeholder too, whose value goes into a data file of one row beside the script.
//
// Times are milliseconds on any one clock, given by the caller, so that the rules are pure.
class Recording
{
public:
    // `scriptFolder`: where the script is saved; a file chosen in it or below is written
    // relative to it.
    explicit Recording(const QString &scriptFolder);

    // How soon after a click a load of another page counts as the click's.
    static constexpr qint64 ClickLoadsWithinMs = 2000;
    // How soon a click that comes after a load began counts as the one that began it: the two
    // come by separate ways from the page, at times in either order.
    static constexpr qint64 LoadBeforeClickMs = 500;

    // The user loaded `url` by its address.
    void loadPage(const QUrl &url);
    // The field found by `selector` holds `value`; `changed` from the value it had when the user
    // entered it; `left` once the user has left it.
    struct FieldValue
    {
        QString selector;
        QString value;
        bool changed = false;
        bool left = false;
        bool password = false;
        QString name; // the field's name, for its placeholder
    };
    void fieldValue(const FieldValue &field);
    void clicked(const QString &selector, qint64 atMs);
    // Enter sent the form of the field at `selector`, which has no submit button.
    void sentWithEnter(const QString &selector, qint64 atMs);
    // A file field was clicked; `replacesClick` when the click told just before opened it.
    void fileFieldClicked(const QString &selector, bool replacesClick);
    void filesChosen(const QStringList &absolutePaths);
    // The top page began to load another page, not by its address.
    void loadBegan(qint64 atMs);
    // Writes the value of the field the user is in, as leaving it would.
    void closeField();

    const ScriptCommandList &commands() const { return m_commands; }
    // Grows with every change of the commands and the data.
    int revision() const { return m_revision; }
    // Why something done could not be recorded, once each; takes them.
    QStringList takeProblems() { return std::exchange(m_problems, {}); }

    // The script file's bytes.
    QByteArray scriptText() const;
    // Whether the script needs the data file: some value stands as a placeholder there.
    bool needsData() const { return !m_dataNames.isEmpty(); }
    QByteArray dataText() const;
    // The placeholders the run must be given with -var, each a secret.
    const QStringList &secretNames() const { return m_secretNames; }

private:
    void append(CommandType type, const QString &value);
    void act(const QString &selector, CommandType type, const QString &value);
    // `value` as the script writes it: as it is, or a placeholder.
    QString written(const QString &value, const QString &name, bool secret);
    QString secretPlaceholder(const QString &value, const QString &name);
    void pairFile();
    void forgetFileField();

    QString m_scriptFolder;
    ScriptCommandList m_commands;
    int m_revision = 0;
    QStringList m_problems;

    std::optional<FieldValue> m_openField;
    // The JavaScript line of the last click, while it may yet turn out to have loaded a page.
    qsizetype m_clickLine = -1;
    qint64 m_clickAt = 0;
    std::optional<qint64> m_loadAt; // a load no click has been found for yet
    std::optional<QString> m_fileField;
    std::optional<QStringList> m_chosenFiles;

    QStringList m_secretNames;
    QHash<QByteArray, QString> m_secretByHash; // a secret's SHA-256, never its text
    QStringList m_dataNames;
    QStringList m_dataValues;
};
