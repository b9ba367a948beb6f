// Compiles on Linux, not on Windows: the Windows check must name this file.
#include <QtCore/QString>

QString platformName() {
#ifdef Q_OS_WIN
    return QString::fromWCharArray(notDeclaredAnywhere);
#else
    return QStringLiteral("linux");
#endif
}
