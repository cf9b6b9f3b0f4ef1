#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The widget (or other object) of this class and object name below parent, as a test
// reaches the form's controls by their names; a missing one ends the test program.
template <typename T = QObject> T *formWidget(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "FAIL: no %s named %s\n", T::staticMetaObject.className(), name);
        std::abort();
    }
    return found;
}
