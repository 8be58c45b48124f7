#pragma once

#include <QList>
#include <QObject>

// One item of a list on screen: its index and where its leading and trailing edges lie, as
// fractions of the list's height (below 0 or above 1 when cut by the list's edge).
struct ItemPosition {
    int index = 0;
    double itemLeadingEdge = 0;
    double itemTrailingEdge = 0;
    bool operator==(const ItemPosition &) const = default;
};

// Reports which items of a list are on screen. The view feeds it; a view model listens.
class ItemPositionsListener : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QList<ItemPosition> &itemPositions() const { return _positions; }
    // The list's width at the last report: at another one its rows wrap anew.
    double width() const { return _width; }
    // Tells the listeners only when the positions or the width differ from the last ones, or
    // `always`.
    void setItemPositions(const QList<ItemPosition> &positions, bool always = false, double width = 0);

signals:
    void itemPositionsChanged();

private:
    QList<ItemPosition> _positions;
    double _width = 0;
};
