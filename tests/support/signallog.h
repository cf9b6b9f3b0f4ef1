#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

#include <type_traits>

// A signal's calls, recorded on the UI thread: a QSignalSpy would be written by
// the worker thread while the test reads it.
class SignalLog : public QObject
{
public:
    template <typename Sender, typename... Args> SignalLog(Sender &sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(&sender, signal, this, [this](Args... args) {
            m_calls << QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...};
        });
    }
    int size() const { return m_calls.size(); }
    QVariantList at(int i) const { return m_calls.at(i); }
    QList<QVariantList> calls() const { return m_calls; }

private:
    QList<QVariantList> m_calls;
};
