#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

// Where a jump that lands inside a row's text leaves the line cut by the list's top edge.
enum class LineSnap {
    // Where the alignment puts it.
    none,
    // Shown whole: the list starts at that line's top.
    keepCutLine,
    // Left out: the list starts at the next line.
    nextLine,
};

// Lets a view model move a list it does not own: the view attaches itself and performs the jumps.
class ListScrollController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool attached READ hasClients WRITE setAttached NOTIFY attachedChanged)

public:
    // Leading and trailing edges of a place in a row, as fractions of the list's height.
    using Edges = std::pair<double, double>;
    using PlaceQuery = std::function<std::optional<Edges>(int index, const QVariant &place)>;

    using QObject::QObject;

    bool hasClients() const { return _attached; }
    void setAttached(bool attached);
    // Alignment 0 puts the row's top at the list's top, 0.95 at 95 % of its height; a negative
    // one puts the list's top inside the row.
    void jumpTo(int index, double alignment = 0, LineSnap snap = LineSnap::none)
    {
        emit jumpRequested(index, alignment, int(snap));
    }
    // Where a place inside row `index` (one the row's delegate knows, a sentence of a paragraph;
    // the whole row for an invalid one) lies now; none when the list cannot tell, the row not
    // being built.
    std::optional<Edges> placeEdges(int index, const QVariant &place) const
    {
        return _placeQuery ? _placeQuery(index, place) : std::nullopt;
    }
    // Set by the attached view; an empty one when it goes.
    void setPlaceQuery(PlaceQuery query) { _placeQuery = std::move(query); }

signals:
    void attachedChanged();
    // `snap` is a LineSnap.
    void jumpRequested(int index, double alignment, int snap);

private:
    bool _attached = false;
    PlaceQuery _placeQuery;
};
