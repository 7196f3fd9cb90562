#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <utility>

// A call that work on a worker thread makes before it starts, for tests that hold such work
// under way. Thread-safe.
class WorkHook
{
public:
    void set(std::function<void()> hook)
    {
        QMutexLocker lock(&m_mutex);
        m_hook = std::move(hook);
    }

    void call()
    {
        std::function<void()> hook;
        {
            QMutexLocker lock(&m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook();
    }

private:
    QMutex m_mutex;
    std::function<void()> m_hook;
};
