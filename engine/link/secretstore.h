#pragma once

#include <QString>

// Secrets kept in the system's keyring, one per key, under this program's name. There is no
// fallback: where the keyring cannot be reached (no service running) the call fails with its
// reason, and nothing is written anywhere else. The calls block, running a local event loop
// for at most timeoutMs.
class SecretStore
{
public:
    struct Result
    {
        bool ok = false;
        bool missing = false; // read: the keyring answered, but holds nothing for the key
        QString secret;       // read
        QString error;        // the keyring's words when it failed
    };

    static constexpr int timeoutMs = 10000;

    static Result read(const QString &key);
    static Result write(const QString &key, const QString &secret);
    static Result remove(const QString &key);
};
