#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a scheduler's timeout, a CI cancel, Ctrl-C, a closed terminal)
// for an unattended run: the first one is told by `stopAsked` from the event loop, so the run can
// end as failed and what ran is still reported; a second one while stopping ends the process at
// once, with the status of the first. A SIGHUP that the process was started ignoring (nohup)
// stays ignored. Without POSIX signals nothing is caught.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    // Catches them from now on, before there is an event loop to tell: a signal caught before
    // a StopSignals exists is its caught() from the start, and is never told by stopAsked.
    static void catchEarly();

    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // The signal that asked the run to stop; 0: none yet.
    int caught() const { return m_caught; }
    // What shells expect of a process ended by the signal caught: 128 + its number.
    int exitStatus() const { return 128 + m_caught; }
    // "stopped by SIGTERM", what a run stopped by the signal caught ends with.
    QString reason() const;

    // "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
    static QString name(int signal);

signals:
    void stopAsked(int signal, const QString &reason);

private:
    bool takeSignal();
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    int m_caught = 0;
};
