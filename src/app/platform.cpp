/*
 * Prepares what must be settled before the application object exists: the arguments as text, the
 * arguments that text cannot hold, and the platform plugin to use. The platform choice is passed
 * on through the environment, which Qt reads while constructing the application, so a later call
 * would have no effect.
 */
#include "platform.h"

#include "commandline.h"

#include <QLoggingCategory>
#include <QStringDecoder>

namespace {
bool isUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error, instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to a QString; without this variable
    // hasError would have nothing to report.
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

// `bytes` as text, each byte that does not belong to a UTF-8 sequence as \xNN.
QString shownBytes(QByteArrayView bytes)
{
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes.at(i));
        const qsizetype length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Near the end fewer bytes may be left than the lead byte asks for; the size test below
        // then rejects them.
        const QByteArrayView sequence = bytes.sliced(i, qMin(length, bytes.size() - i));
        if (sequence.size() == length && isUtf8(sequence)) {
            shown += QString::fromUtf8(sequence);
            i += length;
        } else {
            // Only one byte is consumed, so valid text after a bad byte survives: the bytes 61 E9
            // 62 become a\xe9b.
            shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}
} // namespace

bool wantsOffscreenPlatform(const LaunchOptions &options, bool platformChosen, bool hasDisplay)
{
    return options.windowless() && !platformChosen && !hasDisplay;
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QStringList argumentsNotUtf8(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return {};
#else
    QStringList shown;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        // An entry is added even for a good argument, which keeps the list's indexes equal to
        // those of argv.
        shown.append(isUtf8(bytes) ? QString() : shownBytes(bytes));
        any = any || !shown.last().isEmpty();
    }
    return any ? shown : QStringList();
#endif
}

void chooseDefaultPlatform(const LaunchOptions &options, const QStringList &arguments)
{
    bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") ||
            arguments.at(i) == QLatin1String("--platform"))
            platformChosen = true;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A variable that is set but empty counts as no display.
    const bool hasDisplay =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    const bool hasDisplay = true;
#endif
    if (wantsOffscreenPlatform(options, platformChosen, hasDisplay)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine's report on its graphics set-up would bury what the run prints.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    }
}
