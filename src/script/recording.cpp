#include "recording.h"

#include "scriptwriting.h"

#include <QCryptographicHash>

namespace {
const QString Click = QStringLiteral("this.click();");
const QString SendForm = QStringLiteral("this.form.requestSubmit();");

QByteArray hashOf(const QString &secret)
{
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}
} // namespace

Recording::Recording(const QString &scriptFolder) : m_scriptFolder(scriptFolder) {}

void Recording::append(CommandType type, const QString &value)
{
    m_commands.append(ScriptCommand(type, value, int(m_commands.size()) + 1));
    ++m_revision;
}

void Recording::act(const QString &selector, CommandType type, const QString &value)
{
    m_clickLine = -1;
    // Our selectors escape what a line cannot hold; should one not, it is no use to a run.
    if (!writesAsItIs(selector) || selector.isEmpty()) {
        m_problems.append(QStringLiteral("no selector could be written for an element"));
        return;
    }
    append(FORM_FLD_FIND, selector);
    append(type, value);
}

// A file field whose chooser was cancelled belongs to nothing done after. Files chosen may come
// before the click that opened their chooser, by another way from the page: only another page
// ends their wait.
void Recording::forgetFileField()
{
    m_fileField.reset();
}

void Recording::loadPage(const QUrl &url)
{
    closeField();
    forgetFileField();
    m_chosenFiles.reset();
    m_clickLine = -1;
    m_loadAt.reset();
    QUrl bare = url;
    bare.setPassword(QString());
    QString text = bare.toString(QUrl::FullyEncoded);
    if (!url.password().isEmpty()) {
        const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
        const QString user = url.userName(QUrl::FullyEncoded);
        const QString authority = user + QLatin1Char(':') +
                                  placeholder(secretPlaceholder(url.password(), QString())) +
                                  QLatin1Char('@');
        text =
            text.left(start) + authority + text.mid(start + (user.isEmpty() ? 0 : user.size() + 1));
    }
    append(LOAD_ABSOLUTE_URL, text);
}

void Recording::fieldValue(const FieldValue &field)
{
    if (m_openField && m_openField->selector != field.selector)
        closeField();
    m_openField = field;
    if (field.left)
        closeField();
}

void Recording::closeField()
{
    const std::optional<FieldValue> field = std::exchange(m_openField, std::nullopt);
    if (!field || !field->changed)
        return;
    act(field->selector, FORM_FLD_SET_VALUE, written(field->value, field->name, field->password));
}

void Recording::clicked(const QString &selector, qint64 atMs)
{
    closeField();
    forgetFileField();
    act(selector, FORM_FLD_EXE_JAVA_SCRIPT, Click);
    m_clickLine = m_commands.size() - 1;
    m_clickAt = atMs;
    if (m_loadAt && atMs >= *m_loadAt && atMs - *m_loadAt <= LoadBeforeClickMs) {
        m_commands[m_clickLine].type = FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL;
        m_clickLine = -1;
    }
    m_loadAt.reset();
}

void Recording::sentWithEnter(const QString &selector, qint64 atMs)
{
    closeField();
    forgetFileField();
    act(selector, FORM_FLD_EXE_JAVA_SCRIPT, SendForm);
    m_clickLine = m_commands.size() - 1;
    m_clickAt = atMs;
}

void Recording::loadBegan(qint64 atMs)
{
    const bool byClick = m_clickLine >= 0 && m_clickLine == m_commands.size() - 1 &&
                         atMs - m_clickAt <= ClickLoadsWithinMs;
    if (byClick) {
        m_commands[m_clickLine].type = FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL;
        ++m_revision;
        m_loadAt.reset();
    } else {
        m_loadAt = atMs;
    }
    m_clickLine = -1;
    closeField();
}

void Recording::fileFieldClicked(const QString &selector, bool replacesClick)
{
    closeField();
    if (replacesClick && m_clickLine >= 1 && m_clickLine == m_commands.size() - 1) {
        m_commands.resize(m_clickLine - 1);
        ++m_revision;
    }
    m_clickLine = -1;
    m_fileField = selector;
    pairFile();
}

void Recording::filesChosen(const QStringList &absolutePaths)
{
    m_chosenFiles = absolutePaths;
    pairFile();
}

void Recording::pairFile()
{
    if (!m_fileField || !m_chosenFiles)
        return;
    const QString field = *std::exchange(m_fileField, std::nullopt);
    const QStringList paths = *std::exchange(m_chosenFiles, std::nullopt);
    const std::optional<QString> value = uploadValue(paths, m_scriptFolder);
    if (!value) {
        m_problems.append(QStringLiteral("a file whose name holds \"|\" cannot be named in a "
                                         "script"));
        return;
    }
    act(field, FORM_FLD_SET_VALUE, written(*value, QStringLiteral("file"), false));
}

QString Recording::secretPlaceholder(const QString &value, const QString &name)
{
    const QByteArray hash = hashOf(value);
    const auto known = m_secretByHash.constFind(hash);
    if (known != m_secretByHash.cend())
        return *known;
    const QString made =
        placeholderName(name, QStringLiteral("password"), m_secretNames + m_dataNames);
    m_secretNames.append(made);
    m_secretByHash.insert(hash, made);
    return made;
}

QString Recording::written(const QString &value, const QString &name, bool secret)
{
    if (value.isEmpty())
        return value;
    if (secret)
        return placeholder(secretPlaceholder(value, name));
    // A password typed again elsewhere (a field that shows it) is still the password.
    const auto known = m_secretByHash.constFind(hashOf(value));
    if (known != m_secretByHash.cend())
        return placeholder(*known);
    if (writesAsItIs(value))
        return value;
    const qsizetype at = m_dataValues.indexOf(value);
    if (at >= 0)
        return placeholder(m_dataNames.at(at));
    const QString made =
        placeholderName(name, QStringLiteral("value"), m_secretNames + m_dataNames);
    m_dataNames.append(made);
    m_dataValues.append(value);
    ++m_revision;
    return placeholder(made);
}

QByteArray Recording::scriptText() const
{
    QByteArray text;
    for (const ScriptCommand &command : m_commands)
        text += scriptLine(command.type, command.value);
    return text;
}

QByteArray Recording::dataText() const
{
    return oneRowDataFile(m_dataNames, m_dataValues);
}
