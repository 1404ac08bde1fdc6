#pragma once

#include <QLatin1String>
#include <QObject>

namespace kv::test {

// The control called `name` (its objectName) among the children of `window`. A test that asks for
// a control the window lacks stops there, naming it.
template <typename T> T* NamedControl(const QObject* window, const char* name)
{
    T* control = window->findChild<T*>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

} // namespace kv::test
