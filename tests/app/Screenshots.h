#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

namespace screenshots {

// Screenshots for review go into the build folder.
inline QString path(const QString &name)
{
    // The test binary lies in <build>/tests, whatever folder it was started from.
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.absoluteFilePath(QStringLiteral("screenshots/") + name);
}

inline void save(QQuickWindow &window, const QString &name)
{
    // Positioners and canvases settle over the first rendered frame.
    window.grabWindow();
    QCoreApplication::processEvents();
    const QImage image = window.grabWindow();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_TRUE(image.save(path(name))) << name.toStdString();
}

} // namespace screenshots
