/*
 * Gives googletest PrintTo overloads for QRectF, QSizeF and QPointF, each formatted through QDebug
 * into a string, so failed expectations show the values.
 */
#pragma once

#include <QDebug>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <ostream>

// Readable failure messages for Qt geometry in test expectations.
inline void PrintTo(const QRectF &value, std::ostream *os)
{
    QString text;
    // nospace keeps QDebug from adding spaces between streamed items.
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

inline void PrintTo(const QSizeF &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

inline void PrintTo(const QPointF &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}
