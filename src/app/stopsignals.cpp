#include "stopsignals.h"

#include <QSocketNotifier>
#include <QString>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace {
// The handler may do nothing but what is safe in a signal handler: keep the number, write one
// byte to a pipe that the event loop reads, or end the process.
int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t firstSignal = 0;

extern "C" void onStopSignal(int signal)
{
    if (firstSignal != 0)
        _exit(128 + firstSignal);
    firstSignal = signal;
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    if (write(pipeEnds[1], &byte, 1) < 0) {
        // A pipe that cannot take a byte cannot tell the loop: end now rather than not at all.
        _exit(128 + signal);
    }
    errno = saved;
}

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
bool handled[std::size(stopSignals)] = {};

// Once early in main(), and again by each StopSignals, which may be made without that.
bool installHandler()
{
    if (pipeEnds[0] < 0) {
        if (pipe(pipeEnds) != 0)
            return false;
        for (const int end : pipeEnds) {
            fcntl(end, F_SETFD, FD_CLOEXEC);
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        }
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // No stop signal interrupts the handler of another: the first one is always kept.
    sigemptyset(&action.sa_mask);
    for (const int signal : stopSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(stopSignals); ++i) {
        struct sigaction current = {};
        sigaction(stopSignals[i], nullptr, &current);
        // Started with nohup: the run is meant to outlive its terminal.
        if (stopSignals[i] == SIGHUP && current.sa_handler == SIG_IGN)
            continue;
        handled[i] = sigaction(stopSignals[i], &action, nullptr) == 0;
    }
    return true;
}
} // namespace

void StopSignals::catchEarly()
{
    installHandler();
}

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    if (!installHandler())
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);
    takeSignal();
}

StopSignals::~StopSignals()
{
    // Past the event loop nothing reads the pipe. Once stopping, a further signal still ends
    // the process with the first one's status; else signals end it as they would without us.
    if (!m_notifier || firstSignal != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(stopSignals); ++i) {
        if (std::exchange(handled[i], false))
            sigaction(stopSignals[i], &action, nullptr);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

// Empties the pipe; true when it held the first signal.
bool StopSignals::takeSignal()
{
    bool first = false;
    char byte = 0;
    while (read(pipeEnds[0], &byte, 1) == 1) {
        if (m_caught != 0)
            continue;
        m_caught = static_cast<unsigned char>(byte);
        first = true;
    }
    return first;
}

void StopSignals::onReadable()
{
    if (takeSignal())
        emit stopAsked(m_caught, reason());
}

QString StopSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}
#else
void StopSignals::catchEarly() {}
StopSignals::StopSignals(QObject *parent) : QObject(parent) {}
StopSignals::~StopSignals() = default;
bool StopSignals::takeSignal()
{
    return false;
}
void StopSignals::onReadable() {}
QString StopSignals::name(int signal)
{
    return QStringLiteral("signal %1").arg(signal);
}
#endif

QString StopSignals::reason() const
{
    return QStringLiteral("stopped by ") + name(m_caught);
}
