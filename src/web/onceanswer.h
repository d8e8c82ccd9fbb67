#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

// An answer that whichever comes first gives, once, and only while `context` lives: the one
// asked for, or `late()` once `boundMs` are over. Copies share the one answer.
template <typename T> class OnceAnswer
{
public:
    OnceAnswer(QObject *context, int boundMs, std::function<T()> late,
               std::function<void(T)> answer)
        : m_pending(std::make_shared<std::function<void(T)>>(std::move(answer))), m_guard(context)
    {
        QTimer::singleShot(boundMs, context, [*this, late] {
            if (!answered())
                (*this)(late());
        });
    }
    void operator()(T value) const
    {
        if (!answered())
            std::exchange(*m_pending, nullptr)(value);
    }
    bool answered() const { return !m_guard || !*m_pending; }

private:
    std::shared_ptr<std::function<void(T)>> m_pending;
    QPointer<QObject> m_guard;
};
